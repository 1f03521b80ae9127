#pragma once

#include "TS_Frames.h"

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
    for (uint8_t &index : indices)
        index = uint8_t(random() % (1u << depth));
    return indices;
}

// The support's photo frame, from its own seed.
inline std::vector<uint8_t> photoFrame(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    return makeFrame(TS_Content::photo, width, height, random);
}

inline std::string hexOf(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char part[4];
    for (uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%02X ", byte);
        text += part;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}
