#ifndef GIF_BITPACKER_H
#define GIF_BITPACKER_H

#include <cstdint>
#include <cstdio>

// Bit accumulator for the LZW code stream: bits go least significant first
// into bytes, and bytes into data sub-blocks of at most 255 bytes, which go to
// the file the moment the 255th byte is complete. Remembers whether any write
// to the file failed.
class GIF_BitPacker
{
public:
    void putBit(uint32_t bit);
    void putCode(std::FILE *file, uint32_t code, int count);
    void flushSubBlock(std::FILE *file);

    // False once a write of a length byte or a sub-block failed.
    bool good() const { return !failed; }

    uint8_t bitIndex = 0;
    uint8_t currentByte = 0;
    uint32_t subBlockLength = 0;
    uint8_t subBlockBytes[255] = {};

private:
    bool failed = false;
};

#endif
