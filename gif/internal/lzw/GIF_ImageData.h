#pragma once

#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;
class GIF_CodeTree;

// Writes the Table-Based Image Data of one mapped frame (only byte 3 of each
// pixel, the index, is read; every index must be below 2^depth): the LZW
// minimum code size, the code stream in data sub-blocks of 255 bytes but the
// last, the terminator. Each call starts a fresh string table and resets it
// as soon as code 4095 is assigned. The closing clear code is one bit wider
// when the decoder has just widened on the last string's entry.
// Returns false, writing nothing, when width or height is below 1, depth is
// not 2 to 8, or the 2 MiB code tree cannot be allocated; false, with the
// stream damaged, when a write to the file failed. The file stays the
// caller's.
bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width, int32_t height,
                    int32_t depth);

// As writeImageData, with rows `stride` pixels apart from `mapped`, the
// rectangle's first pixel, and the caller's code tree, which is taken at the
// first call that needs it; into a buffer it is false also when the buffer
// is too small.
bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t stride, int32_t width,
                    int32_t height, int32_t depth, GIF_CodeTree &tree);
bool writeImageData(GIF_ByteBuffer *buffer, const uint8_t *mapped, int32_t stride, int32_t width,
                    int32_t height, int32_t depth, GIF_CodeTree &tree);
