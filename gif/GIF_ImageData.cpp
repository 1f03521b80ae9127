#include "GIF_ImageData.h"

#include "GIF_BitPacker.h"
#include "internal/GIF_ByteBuffer.h"
#include "internal/GIF_Format.h"
#include "internal/GIF_ParallelStages.h"

#include <cstdlib>

namespace
{

// The dense table of strings: the code of (prefix code, index), 0 for none.
// Taken zeroed once per call. At a reset only the slots assigned since the
// last one are non-zero, and `assignedSlot` remembers each of them by its
// code, so clearing those slots gives the all-zero table that zeroing the
// whole 2 MiB would.
class CodeTree
{
public:
    bool allocate()
    {
        codes = static_cast<uint16_t *>(std::calloc(
            size_t(GIF_Format::codeCount) * GIF_Format::indexCount,
            sizeof(uint16_t)));
        assignedSlot = static_cast<uint32_t *>(
            std::malloc(size_t(GIF_Format::codeCount) * sizeof(uint32_t)));
        return codes != nullptr && assignedSlot != nullptr;
    }

    ~CodeTree()
    {
        std::free(codes);
        std::free(assignedSlot);
    }

    static uint32_t slotOf(uint32_t prefix, uint32_t index)
    {
        return prefix * GIF_Format::indexCount + index;
    }

    uint32_t find(uint32_t slot) const { return codes[slot]; }

    void assign(uint32_t slot, int32_t code)
    {
        codes[slot] = uint16_t(code);
        assignedSlot[code] = slot;
    }

    void clear(int32_t firstCode, int32_t lastCode)
    {
        for (int32_t code = firstCode; code <= lastCode; ++code)
            codes[assignedSlot[code]] = 0;
    }

private:
    uint16_t *codes = nullptr;
    uint32_t *assignedSlot = nullptr;
};

template <typename Target>
bool encodeImageData(Target *target, const uint8_t *mapped, int32_t width,
                     int32_t height, int32_t depth)
{
    if (width < 1 || height < 1 || depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth)
        return false;
    CodeTree tree;
    if (!tree.allocate())
        return false;

    bool written = GIF_ByteOutput::put(target, uint8_t(depth));
    const uint32_t clearCode = 1u << depth;
    const uint32_t endCode = clearCode + 1;
    const int32_t firstCode = int32_t(endCode) + 1;
    int codeSize = depth + 1;
    int32_t threshold = 1 << codeSize;
    int32_t lastCode = int32_t(endCode);
    GIF_BitPacker packer;
    packer.putCode(target, clearCode, depth + 1);

    const int64_t count = int64_t(width) * int64_t(height);
    uint32_t currentCode = mapped[3];
    for (int64_t i = 1; i < count; ++i) {
        const uint32_t index = mapped[i * 4 + 3];
        const uint32_t slot = CodeTree::slotOf(currentCode, index);
        const uint32_t longer = tree.find(slot);
        if (longer != 0) {
            currentCode = longer;
            continue;
        }
        packer.putCode(target, currentCode, codeSize);
        ++lastCode;
        tree.assign(slot, lastCode);
        if (lastCode >= threshold) {
            ++codeSize;
            threshold *= 2;
        }
        if (lastCode == GIF_Format::largestCode) {
            packer.putCode(target, clearCode, codeSize);
            tree.clear(firstCode, lastCode);
            codeSize = depth + 1;
            threshold = 1 << codeSize;
            lastCode = int32_t(endCode);
        }
        currentCode = index;
    }

    packer.putCode(target, currentCode, codeSize);
    // A decoder enters a string for the last code as well, one more than this
    // side has assigned. When that entry fills the current width, the decoder
    // reads the next code one bit wider (up to 12 bits), so the closing clear
    // code goes out at that width.
    const bool decoderWidened =
        lastCode == threshold - 1 && codeSize < GIF_Format::widestCode;
    packer.putCode(target, clearCode, decoderWidened ? codeSize + 1 : codeSize);
    packer.putCode(target, endCode, depth + 1);
    if (packer.bitIndex != 0)
        packer.putCode(target, 0, 8 - packer.bitIndex);
    if (packer.subBlockLength != 0)
        packer.flushSubBlock(target);
    if (!GIF_ByteOutput::put(target, GIF_Format::blockTerminator))
        written = false;
    return written && packer.good();
}

}

bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width,
                    int32_t height, int32_t depth)
{
    return encodeImageData(file, mapped, width, height, depth);
}

bool writeImageData(GIF_ByteBuffer *buffer, const uint8_t *mapped,
                    int32_t width, int32_t height, int32_t depth)
{
    return encodeImageData(buffer, mapped, width, height, depth);
}
