#pragma once

#include <cstdint>
#include <cstring>

// A pixel's four bytes as one word, red in the low byte, so that channel c is
// bits 8c to 8c + 7 on every host and the three colour bytes compare in one
// operation. Assembled byte by byte, which is legal at any alignment and
// which compilers turn into a single load or store.
namespace GIF_Pixel {

const uint32_t colourMask = 0x00FFFFFFu;

inline uint32_t load(const uint8_t *pixel)
{
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
           uint32_t(pixel[3]) << 24;
}

inline void store(uint8_t *pixel, uint32_t word)
{
    pixel[0] = uint8_t(word);
    pixel[1] = uint8_t(word >> 8);
    pixel[2] = uint8_t(word >> 16);
    pixel[3] = uint8_t(word >> 24);
}

inline bool sameColour(uint32_t a, uint32_t b) { return ((a ^ b) & colourMask) == 0; }

inline int32_t channelDistance(uint32_t a, uint32_t b, unsigned shift)
{
    const int32_t d = int32_t((a >> shift) & 0xFFu) - int32_t((b >> shift) & 0xFFu);
    return d < 0 ? -d : d;
}

// Whether red, green and blue each differ by at most `tolerance`. Equal
// colours are settled first, so at tolerance 0 this costs what sameColour
// costs.
inline bool nearColour(uint32_t a, uint32_t b, int32_t tolerance)
{
    return sameColour(a, b) ||
           (tolerance > 0 && channelDistance(a, b, 0) <= tolerance &&
            channelDistance(a, b, 8) <= tolerance && channelDistance(a, b, 16) <= tolerance);
}

}  // namespace GIF_Pixel
