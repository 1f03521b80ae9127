#pragma once

#include <cstdint>

// How far apart two colours look to the preview method: the weighted sum of
// the squares of their red, green and blue differences. The palette fits
// its entries, the nearest-colour search maps, the keep test keeps and the
// lossy strings accept by this one measure, so that what one of them calls
// close the others do too. At most 255^2 times the weights' sum, well
// within 32 bits.
namespace GIF_ColourDistance {

// The eye tells greens apart best and blues least: weighed so, a table
// spends its entries where differences show, which lowers butteraugli's
// distance of whole clips by up to a tenth for a few tenths of a dB of
// PSNR.
const int32_t redWeight = 2;
const int32_t greenWeight = 3;
const int32_t blueWeight = 1;

inline int32_t of(int32_t red, int32_t green, int32_t blue)
{
    return redWeight * red * red + greenWeight * green * green + blueWeight * blue * blue;
}

// Between the colours of two pixels' bytes 0-2.
inline int32_t between(const uint8_t *a, const uint8_t *b)
{
    return of(int32_t(a[0]) - b[0], int32_t(a[1]) - b[1], int32_t(a[2]) - b[2]);
}

}  // namespace GIF_ColourDistance
