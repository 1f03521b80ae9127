#ifndef GIF_IMAGEDATA_H
#define GIF_IMAGEDATA_H

#include <cstdint>
#include <cstdio>

// Writes the Table-Based Image Data of one mapped frame (only byte 3 of each
// pixel, the index, is read; every index must be below 2^depth): the LZW
// minimum code size, the code stream in data sub-blocks, the terminator.
// depth is 2 to 8, width and height at least 1.
// Returns false when the code tree cannot be allocated (nothing is written
// then) or when a write to the file failed.
bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width,
                    int32_t height, int32_t depth);

#endif
