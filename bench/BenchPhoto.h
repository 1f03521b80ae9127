#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded photograph: width x height pixels of red, green and blue bytes,
// top row first.
struct BenchPhoto {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes the JPEG file at 1 / `denominator` of its size (1, 2, 4 or 8);
// false, with nothing decoded, when the file is missing or not a JPEG.
bool loadPhoto(const std::string &path, int denominator, BenchPhoto &photo);
