#pragma once

#include "lzw/GIF_CodeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The memory a frame's stages take and give back, kept for the next frame
// by the writer or frame encoder that encodes one frame after another, and
// released with it: the palette's scratch copy and the LZW code tree. Each
// is taken when a frame first needs it, so a frame that cannot have it
// fails just where it would with memory of its own.
class GIF_FrameScratch {
public:
    GIF_FrameScratch() = default;
    GIF_FrameScratch(const GIF_FrameScratch &) = delete;
    GIF_FrameScratch &operator=(const GIF_FrameScratch &) = delete;

    ~GIF_FrameScratch() { std::free(pixels); }

    // Room for `count` pixels of 4 bytes; null when it cannot be had.
    uint8_t *pixelsFor(int64_t count)
    {
        const size_t bytes = size_t(count) * 4;
        if (bytes > pixelBytes) {
            std::free(pixels);
            pixels = static_cast<uint8_t *>(std::malloc(bytes));
            pixelBytes = pixels != nullptr ? bytes : 0;
        }
        return pixels;
    }

    GIF_CodeTree codes;

private:
    uint8_t *pixels = nullptr;
    size_t pixelBytes = 0;
};
