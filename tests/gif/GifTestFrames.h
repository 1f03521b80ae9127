/*
 * Builds pixel buffers of four bytes per pixel and turns bytes into hex text for comparing. Each
 * random generator is seeded afresh from the caller's seed, so equal arguments give equal data on
 * every run. Indices from `randomIndices` can go through `mappedFromIndices` to become a mapped
 * frame.
 */
#ifndef GIFTESTFRAMES_H
#define GIFTESTFRAMES_H

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Frames and byte dumps shared by the encoder's tests.

// A mapped frame holding `indices` in byte 3 of each pixel.
inline std::vector<uint8_t> mappedFromIndices(const std::vector<uint8_t> &indices)
{
    std::vector<uint8_t> mapped(indices.size() * 4, 0);
    for (size_t i = 0; i < indices.size(); ++i)
        mapped[i * 4 + 3] = indices[i];
    return mapped;
}

inline std::vector<uint8_t> randomIndices(size_t count, int depth, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> indices(count);
    // The modulo keeps indices below 2 to the power of `depth`: depth 2 gives 0 to 3.
    for (uint8_t &index : indices)
        index = uint8_t(random() % (1u << depth));
    return indices;
}

// RGBA frame of smooth colour with some noise, alpha 255.
inline std::vector<uint8_t> photoFrame(int32_t width, int32_t height,
                                       uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = &frame[(size_t(y) * width + x) * 4];
            const uint32_t noise = random();
            // A width or height of 1 divides by 1 instead of 0. The peaks fit a byte: red 127 + 23
            // = 150, green 200 + 23 = 223, blue 128 + 63 + 23 = 214.
            pixel[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1) / 2 + noise % 24);
            pixel[1] = uint8_t(y * 200 / (height > 1 ? height - 1 : 1) + (noise >> 8) % 24);
            pixel[2] = uint8_t(128 + ((x + y) % 64) + (noise >> 16) % 24);
            pixel[3] = 255;
        }
    return frame;
}

inline std::string hexOf(const std::vector<uint8_t> &bytes)
{
    std::string text;
    // Two digits, a space and the closing zero.
    char part[4];
    for (uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%02X ", byte);
        text += part;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

#endif
