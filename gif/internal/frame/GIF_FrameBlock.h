#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;
class GIF_CodeTree;

// The block of one frame in the file: the Graphic Control Extension
// (disposal 1, so the frame stays on screen under the next, or 2 for a frame
// that the next shows cleared; transparent index 0; the delay), the Image Descriptor of the
// rectangle, the local colour table (entry 0 as black whatever it holds) and the image data.

// Writes the block of a mapped frame of width x height pixels placed at
// left, top. False when a write failed or the image data could not be
// encoded (see writeImageData); the file is damaged then.
bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left, int32_t top,
                     int32_t width, int32_t height, int32_t delay, const GIF_ColourTable &table);

// The block of the rectangle at left, top of a mapped canvas `stride`
// pixels wide, with the caller's code tree, which is taken at the first call
// that needs it; into a buffer it is false also when the buffer is too small.
// With `restore` the frame is disposed to the background (disposal 2)
// instead of staying on screen.
bool writeFrameBlock(std::FILE *file, const uint8_t *canvas, int32_t stride, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree, bool restore = false);
bool writeFrameBlock(GIF_ByteBuffer *buffer, const uint8_t *canvas, int32_t stride, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree, bool restore = false);

// The block's part before its image data: the Graphic Control Extension, the
// Image Descriptor of the rectangle and the local colour table, for a caller
// that codes the image data itself; false when the buffer refuses it.
bool writeFrameHeader(GIF_ByteBuffer *buffer, int32_t left, int32_t top, int32_t width,
                      int32_t height, int32_t delay, const GIF_ColourTable &table,
                      bool restore = false);
