/*
 * Packs codes of varying width into bytes, lowest bit first, and writes them as runs of up to 255
 * bytes, each run behind a length byte.
 */
#include "reference/GIF_BitPacker.h"

namespace reference {

void GIF_BitPacker::putBit(uint32_t bit)
{
    currentByte = uint8_t(currentByte | ((bit & 1u) << bitIndex));
    ++bitIndex;
    if (bitIndex > 7) {
        subBlockBytes[subBlockLength] = currentByte;
        ++subBlockLength;
        bitIndex = 0;
        currentByte = 0;
    }
}

void GIF_BitPacker::putCode(std::FILE *file, uint32_t code, int count)
{
    for (int i = 0; i < count; ++i) {
        putBit(code);
        code >>= 1;
        // Tested after each bit, since a length byte can't count past 255.
        if (subBlockLength == 255)
            flushSubBlock(file);
    }
}

void GIF_BitPacker::flushSubBlock(std::FILE *file)
{
    if (std::fputc(int(subBlockLength), file) == EOF)
        failed = true;
    if (std::fwrite(subBlockBytes, 1, subBlockLength, file) != subBlockLength)
        failed = true;
    // Bits of an unfinished byte are dropped here, so a caller pads first.
    bitIndex = 0;
    currentByte = 0;
    subBlockLength = 0;
}

}  // namespace reference
