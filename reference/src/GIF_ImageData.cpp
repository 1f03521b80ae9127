/*
 * Writes the fourth byte of each mapped pixel as GIF image data: the depth, an LZW code stream cut
 * into sub-blocks, and a closing zero byte. tree[code * 256 + index] holds the code of that string
 * lengthened by one index, so the loop follows known strings and emits a code once the string
 * can't grow.
 */
#include "reference/GIF_ImageData.h"

#include "reference/GIF_BitPacker.h"

#include <cstring>
#include <memory>

namespace reference {

namespace {

const int32_t largestCode = 4095;
const int32_t widestCode = 12;

}  // namespace

bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width, int32_t height,
                    int32_t depth)
{
    bool written = std::fputc(depth, file) != EOF;

    const uint32_t clearCode = 1u << depth;
    const uint32_t endCode = clearCode + 1;
    int codeSize = depth + 1;
    int32_t threshold = 1 << codeSize;
    int32_t lastCode = int32_t(endCode);
    int32_t currentCode = -1;
    const size_t treeSize = size_t(largestCode + 1) * 256;
    std::unique_ptr<uint16_t[]> tree(new uint16_t[treeSize]);
    std::memset(tree.get(), 0, treeSize * sizeof tree[0]);
    GIF_BitPacker packer;

    packer.putCode(file, clearCode, depth + 1);

    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        const int32_t index = mapped[i * 4 + 3];
        if (currentCode < 0) {
            currentCode = index;
            continue;
        }
        uint16_t &entry = tree[size_t(currentCode) * 256 + size_t(index)];
        // Zero can mean that no such string exists, because string codes start at endCode + 1,
        // which is 258 at depth 8.
        if (entry != 0) {
            currentCode = entry;
            continue;
        }
        packer.putCode(file, uint32_t(currentCode), codeSize);
        ++lastCode;
        entry = uint16_t(lastCode);
        // At depth 8, codes start 9 bits wide and entry 512 widens them to 10.
        if (lastCode >= threshold) {
            ++codeSize;
            threshold *= 2;
        }
        // Codes can't pass 12 bits, so a full table is cleared on both sides: a clear code for the
        // decoder, zeros for the tree.
        if (lastCode == largestCode) {
            packer.putCode(file, clearCode, codeSize);
            std::memset(tree.get(), 0, treeSize * sizeof tree[0]);
            codeSize = depth + 1;
            threshold = 1 << codeSize;
            lastCode = int32_t(endCode);
        }
        currentCode = index;
    }

    packer.putCode(file, uint32_t(currentCode), codeSize);
    // A decoder enters the last string too; if that entry filled the current
    // width, it reads the next code one bit wider.
    const bool decoderWidened = lastCode == threshold - 1 && codeSize < widestCode;
    packer.putCode(file, clearCode, decoderWidened ? codeSize + 1 : codeSize);
    packer.putCode(file, endCode, depth + 1);

    // Zero bits fill the last byte, as flushSubBlock drops an unfinished one.
    while (packer.bitIndex != 0)
        packer.putBit(0);
    if (packer.subBlockLength != 0)
        packer.flushSubBlock(file);
    if (std::fputc(0, file) == EOF)
        written = false;
    return written && packer.good();
}

}  // namespace reference
