#pragma once

#include <cstdint>
#include <cstdio>

namespace reference {

// Zeroes the whole 2 MiB code tree at the start and at every reset. The
// closing clear code goes out one bit wider when the decoder, having entered
// the last string, has just widened. False when a write failed.
bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width, int32_t height,
                    int32_t depth);

}  // namespace reference
