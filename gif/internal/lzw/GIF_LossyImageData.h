#pragma once

#include "GIF_ColourTable.h"
#include "lzw/GIF_ChildList.h"
#include "lzw/GIF_CodeTree.h"

#include <cstdint>

class GIF_ByteBuffer;

// The pixels of one frame's rectangle for lossy image data. All pointers are
// to the rectangle's first pixel, rows `stride` pixels apart, 4 bytes a
// pixel.
struct GIF_LossyPixels {
    // Byte 3: the index the mapping chose; bytes 0-2: that index's colour as
    // shown (for index 0, the screen's colour). Written back: byte 3 the
    // index a decoder will show, bytes 0-2 the colour it will show there.
    uint8_t *mapped;
    // Bytes 0-2: the colour each pixel should show (the frame's source
    // pixel).
    const uint8_t *target;
    // Bytes 0-2: what index 0 (transparent) shows at each pixel: the screen
    // before this frame; none before a file's first frame, whose pixels then
    // never take index 0.
    const uint8_t *screen;
    int32_t stride;
    int32_t width;
    int32_t height;
    // One byte a pixel, rows `stride` apart: where it is 0 the pixel keeps
    // its chosen index. None lets every pixel take another.
    const uint8_t *movable;
    // A pixel may take index k instead of its chosen index c when
    // GIF_ColourDistance(colour of k there, target) <=
    // GIF_ColourDistance(colour of c there, target) + bound, where the colour
    // of index 0 is the screen's and of k > 0 the table's entry k.
    // Bound 0 codes losslessly: exactly the bytes writeImageData writes for
    // the same indices.
    int32_t bound;
};

// Image data whose strings run on through pixels that another index than
// their own shows closely enough, so that strings get longer and the file
// smaller. A string starts with the transparent index where the screen may
// stand at its first pixel, else with the chosen index; it is the longest
// of the table that may show the pixels from there on, and of those the one
// nearest the targets; a depth-first search finds it, trying each string's
// chosen child first. The table is the lossless coder's, entering each
// string followed by the index the next string starts with, and reset at
// code 4095 in the same way. Keeps its tables from frame to frame: they are
// taken at the first frame and released with the object.
class GIF_LossyImageData {
public:
    // Writes the Table-Based Image Data (LZW minimum code size, sub-blocks,
    // terminator) of the pixels with `table` (depth = table.depth, entries
    // 0 .. 2^depth - 1, every chosen index below 2^depth; entry 0
    // transparent, its colour per pixel from screen) into `buffer`, and
    // writes back into pixels.mapped what a decoder shows. False, writing
    // nothing, when width or height is below 1, depth is not 2 to 8, the
    // bound is negative, or the tables cannot be allocated; false, with the
    // data incomplete, when the buffer is too small (callers lend
    // GIF_ByteBuffer::frameBlockBound bytes). Every buffer stays the
    // caller's.
    bool write(GIF_ByteBuffer *buffer, GIF_LossyPixels &pixels, const GIF_ColourTable &table);

private:
    // The chosen index's child is found at once in the dense tree; the
    // other children are searched through the lists.
    GIF_CodeTree tree;
    GIF_ChildList children;
};
