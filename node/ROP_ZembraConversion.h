#pragma once

#include <SYS/SYS_Types.h>

#include <vector>

// The driver's processor features, decided here once for every file of the
// node: SSE2 where the compiler targets it, unless the build asks for the
// plain loops.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ZEMBRA_NO_SIMD)
#define ROP_ZEMBRA_SIMD_SSE2 1
#endif

// How one pixel of a float or half raster becomes four RGBA bytes: the plain
// form, pixel by pixel, that the node's whole-row converter matches byte for
// byte. Nothing here needs the node, only the raster codes and, for halves,
// the kit's table of half values.
namespace ROP_ZembraConversion {

// How many components a pixel of the packing gives: 1, 2, 3 or 4, and 0 for
// every other code, the two-component split layout included.
int componentsRead(int packing);

// The byte of one component's value: 0 for NaN and for 0 and below, 255 for
// 1 and above, floor(v × 256) between.
uint8 componentByte(double v);

// Appends the pixel's red, green, blue and alpha bytes; the format is 3
// (float) or 4 (half). Components the packing does not give are 0, and alpha
// 255.
void convertPixel(const void *pixel, int packing, int format, std::vector<uint8> &bytes);

}  // namespace ROP_ZembraConversion
