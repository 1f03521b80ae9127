/*
 * Turns one float or half pixel into four RGBA bytes: the packing decides how many components are
 * read, and each is widened to double, scaled to a byte and appended.
 */
#include "ROP_ZembraConversion.h"

#include <PXL/PXL_Types.h>

#include <cmath>
#include <cstring>

namespace {

// Every format but PXL_FLOAT16 is read as 32-bit floats, so callers must pass no other.
float readComponent(const uint8 *pixel, int format, int i)
{
    if (format == PXL_FLOAT16) {
        uint16 bits;
        // Copied rather than cast, since a byte pointer promises no alignment for wider types.
        std::memcpy(&bits, pixel + 2 * i, sizeof bits);
        return fpreal16::_toFloat[bits];
    }
    float value;
    std::memcpy(&value, pixel + 4 * i, sizeof value);
    return value;
}

}  // namespace

int ROP_ZembraConversion::componentsRead(int packing)
{
    switch (packing) {
    case PXL_PACK_SINGLE:
        return 1;
    case PXL_PACK_DUAL:
        return 2;
    case PXL_PACK_RGB:
        return 3;
    case PXL_PACK_RGBA:
        return 4;
    default:
        return 0;
    }
}

// The factor is 256, so that each byte value covers an equal share of [0, 1);
// 1 and above saturate. The negated test sends NaN to 0.
uint8 ROP_ZembraConversion::componentByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    // Scaling by a power of two is exact, so a value just below 1 stays below 256 and fits the
    // byte; 0.5 gives 128.
    return static_cast<uint8>(std::floor(v * 256.0));
}

void ROP_ZembraConversion::convertPixel(const void *pixel, int packing, int format,
                                        std::vector<uint8> &bytes)
{
    const int count = componentsRead(packing);
    const auto *components = static_cast<const uint8 *>(pixel);
    for (int i = 0; i < 4; ++i) {
        // Tested before reading, so nothing past a narrower pixel is touched: a single component
        // of 0.5 gives 128, 0, 0, 255.
        if (i < count)
            bytes.push_back(
                componentByte(static_cast<double>(readComponent(components, format, i))));
        else
            bytes.push_back(i == 3 ? 255 : 0);
    }
}
