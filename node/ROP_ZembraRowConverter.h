#pragma once

#include <SYS/SYS_Types.h>

#include <cstddef>
#include <vector>

// Turns raster rows into RGBA bytes a whole row at a time, giving every pixel
// exactly the four bytes that ROP_ZembraConversion::convertPixel appends for it. Half
// components go through a table of all 65536 halves; float components go
// through a branch-free form of the same mapping, four at a time where the
// processor has SSE2.
//
// One converter serves the rows of one raster; it keeps a row of scratch
// bytes between calls.
class ROP_ZembraRowConverter {
public:
    // The raster's packing and data format codes; the format must be 3
    // (float) or 4 (half).
    ROP_ZembraRowConverter(int packing, int dataFormat);

    // Writes width × 4 bytes to out from the width pixels that start at
    // first, each pixelStep bytes after the one before. first is not read
    // when the packing reads no components. Throws std::bad_alloc when the
    // scratch row cannot be had.
    void convertRow(const uint8 *first, std::ptrdiff_t pixelStep, int32 width, uint8 *out);

private:
    void convertComponents(const uint8 *components, std::size_t n, uint8 *out) const;
    void convertSpaced(const uint8 *first, std::ptrdiff_t pixelStep, int32 width, uint8 *out) const;

    int count;
    int format;
    std::size_t componentSize;
    std::vector<uint8> scratch;
};
