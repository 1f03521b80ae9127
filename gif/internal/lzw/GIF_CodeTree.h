#pragma once

#include "format/GIF_Format.h"

#include <cstdint>
#include <cstdlib>

// The LZW encoder's dense table of strings: the code of (prefix code,
// index), 0 for none. Taken zeroed once, at the first frame that needs it,
// and all zero again whenever no frame is using it: a reset, and the end of
// a frame, clear only the slots assigned since the last reset, which
// `assignedSlot` remembers by their codes. So whoever encodes frame after
// frame keeps one and skips zeroing 2 MiB a frame; it is released with its
// owner.
class GIF_CodeTree {
public:
    GIF_CodeTree() = default;
    GIF_CodeTree(const GIF_CodeTree &) = delete;
    GIF_CodeTree &operator=(const GIF_CodeTree &) = delete;

    ~GIF_CodeTree()
    {
        std::free(codes);
        std::free(assignedSlot);
    }

    // Whether the table is there, taking it when it is not yet.
    bool allocate()
    {
        if (codes == nullptr)
            codes = static_cast<uint16_t *>(std::calloc(
                size_t(GIF_Format::codeCount) * GIF_Format::indexCount, sizeof(uint16_t)));
        if (assignedSlot == nullptr)
            assignedSlot = static_cast<uint32_t *>(
                std::malloc(size_t(GIF_Format::codeCount) * sizeof(uint32_t)));
        return codes != nullptr && assignedSlot != nullptr;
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
