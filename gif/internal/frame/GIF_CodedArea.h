#pragma once

#include <cstdint>

// The part of a mapped frame that a cropped frame block covers: the smallest
// rectangle holding every pixel whose index (byte 3) is not 0. A frame with
// no such pixel gives the single pixel at 0, 0, which is transparent. Since
// every frame stays on screen under the next, what lies outside the
// rectangle is shown as it was, exactly as its index 0 would show it.
struct GIF_CodedArea {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;

    static GIF_CodedArea of(const uint8_t *mapped, int32_t width, int32_t height)
    {
        const int64_t rowBytes = int64_t(width) * 4;
        int32_t top = 0;
        while (top < height && blankRow(mapped + top * rowBytes, width))
            ++top;
        if (top == height)
            return {0, 0, 1, 1};
        int32_t bottom = height - 1;
        while (blankRow(mapped + bottom * rowBytes, width))
            --bottom;
        int32_t left = width;
        int32_t right = -1;
        for (int32_t y = top; y <= bottom; ++y) {
            const uint8_t *row = mapped + y * rowBytes;
            int32_t x = 0;
            while (x < left && row[x * 4 + 3] == 0)
                ++x;
            left = x < left ? x : left;
            x = width - 1;
            while (x > right && row[x * 4 + 3] == 0)
                --x;
            right = x > right ? x : right;
        }
        return {left, top, right - left + 1, bottom - top + 1};
    }

private:
    static bool blankRow(const uint8_t *row, int32_t width)
    {
        for (int32_t x = 0; x < width; ++x)
            if (row[x * 4 + 3] != 0)
                return false;
        return true;
    }
};
