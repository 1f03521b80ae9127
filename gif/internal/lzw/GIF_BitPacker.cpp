#include "lzw/GIF_BitPacker.h"

#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"

void GIF_BitPacker::putBit(uint32_t bit)
{
    currentByte = uint8_t(currentByte | (bit & 1u) << bitIndex);
    ++bitIndex;
    if (bitIndex > 7) {
        subBlockBytes[subBlockLength] = currentByte;
        ++subBlockLength;
        bitIndex = 0;
        currentByte = 0;
    }
}

// Up to 24 bits at a time join the pending bits in a 64-bit accumulator, and
// whole bytes leave it. Bit for bit this is putBit with the test for a full
// sub-block after every bit: a byte is complete at the same bit, and a
// sub-block can only fill up when a byte completes, so the sub-blocks end at
// the same bits and the rest of a code goes on into the next one.
template <typename Target>
void GIF_BitPacker::putCodeTo(Target *target, uint32_t code, int count)
{
    const int chunkBits = 24;
    while (count > 0) {
        const int chunk = count < chunkBits ? count : chunkBits;
        uint64_t pending = uint64_t(currentByte) | uint64_t(code & ((1u << chunk) - 1u))
                                                       << bitIndex;
        int pendingBits = bitIndex + chunk;
        while (pendingBits >= 8) {
            subBlockBytes[subBlockLength] = uint8_t(pending);
            ++subBlockLength;
            pending >>= 8;
            pendingBits -= 8;
            if (subBlockLength == GIF_Format::largestSubBlock)
                flushSubBlockTo(target);
        }
        currentByte = uint8_t(pending);
        bitIndex = uint8_t(pendingBits);
        code >>= chunk;
        count -= chunk;
    }
}

template <typename Target>
void GIF_BitPacker::flushSubBlockTo(Target *target)
{
    if (!GIF_ByteOutput::put(target, uint8_t(subBlockLength)))
        failed = true;
    if (!GIF_ByteOutput::write(target, subBlockBytes, subBlockLength))
        failed = true;
    bitIndex = 0;
    currentByte = 0;
    subBlockLength = 0;
}

void GIF_BitPacker::putCode(std::FILE *file, uint32_t code, int count)
{
    putCodeTo(file, code, count);
}

void GIF_BitPacker::putCode(GIF_ByteBuffer *buffer, uint32_t code, int count)
{
    putCodeTo(buffer, code, count);
}

void GIF_BitPacker::flushSubBlock(std::FILE *file) { flushSubBlockTo(file); }

void GIF_BitPacker::flushSubBlock(GIF_ByteBuffer *buffer) { flushSubBlockTo(buffer); }
