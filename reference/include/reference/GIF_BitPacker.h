#pragma once

#include <cstdint>
#include <cstdio>

namespace reference {

// One bit at a time, with the sub-block test after every bit.
class GIF_BitPacker {
public:
    void putBit(uint32_t bit);
    void putCode(std::FILE *file, uint32_t code, int count);
    void flushSubBlock(std::FILE *file);

    bool good() const { return !failed; }

    uint8_t bitIndex = 0;
    uint8_t currentByte = 0;
    uint32_t subBlockLength = 0;
    uint8_t subBlockBytes[255] = {};

private:
    bool failed = false;
};

}  // namespace reference
