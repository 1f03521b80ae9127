#pragma once

#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;

// Bit accumulator for the LZW code stream: bits go least significant first
// into bytes, and bytes into data sub-blocks of at most 255 bytes, which go to
// the file the moment the 255th byte is complete. Holds no file: the caller
// passes the one it owns to each writing call. Remembers whether any write to
// the file failed.
class GIF_BitPacker {
public:
    // Adds the lowest bit of `bit` at bitIndex; a completed byte joins the
    // sub-block. Never writes to the file: the caller keeps subBlockLength
    // below 255 before each call (putCode does).
    void putBit(uint32_t bit);

    // Adds the low `count` bits of `code`, lowest first (count 0 adds
    // nothing); a sub-block whose 255th byte completes goes to `file` at
    // once, even in the middle of the code.
    void putCode(std::FILE *file, uint32_t code, int count);
    // The same into a buffer, for a frame encoded away from the file.
    void putCode(GIF_ByteBuffer *buffer, uint32_t code, int count);

    // Writes the waiting sub-block (length byte, then its bytes) and starts a
    // new one. Called with no partial byte pending.
    void flushSubBlock(std::FILE *file);
    void flushSubBlock(GIF_ByteBuffer *buffer);

    // False once a write of a length byte or a sub-block failed.
    bool good() const { return !failed; }

    uint8_t bitIndex = 0;
    uint8_t currentByte = 0;
    uint32_t subBlockLength = 0;
    uint8_t subBlockBytes[255] = {};

private:
    template <typename Target>
    void putCodeTo(Target *target, uint32_t code, int count);
    template <typename Target>
    void flushSubBlockTo(Target *target);

    bool failed = false;
};
