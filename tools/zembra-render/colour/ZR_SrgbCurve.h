#pragma once

#include <cstddef>
#include <cstdint>

// The sRGB transfer function from linear to display values: 12.92 v up to
// 0.0031308, 1.055 v^(1/2.4) - 0.055 above, the curve evaluated in double
// precision and rounded to float. Negative values stay on the linear segment
// (and so stay negative), values above 1 follow the curve upwards, NaN stays
// NaN.
float ZR_srgbFromLinear(float linear);

// The transfer in place on count float components, the first at first and
// each step bytes after the one before, as an image row holds them: every
// value becomes exactly what ZR_srgbFromLinear gives for it. The curve is
// evaluated eight values at a time, in double precision to within 2e-14 of
// the value; a value whose float that difference could change, and
// infinity, takes the single-value form instead.
void ZR_srgbFromLinearFloats(uint8_t *first, size_t count, size_t step);

// The same for half components (their 16 bits): every half becomes the half
// nearest to ZR_srgbFromLinear of its value, read from a table of all 65536
// halves made with that function on first use.
void ZR_srgbFromLinearHalves(uint8_t *first, size_t count, size_t step);
