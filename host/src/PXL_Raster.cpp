/*
 * Gives access to a rectangular block of pixels, either allocated here or supplied by the caller.
 * Format sets the bytes of a component and packing the components of a pixel; stride, total size
 * and addresses all follow from these two and the resolution. setComponent finds its address
 * through getPixel and converts a float to the stored format.
 */
#include <PXL/PXL_Raster.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Delegating first sets the resolution and layout that getNumBytes needs. It also leaves myOwned
// null, so the destructor, which runs if the body throws, has nothing to free.
PXL_Raster::PXL_Raster(int xres, int yres, int format, int packing)
    : PXL_Raster(xres, yres, format, packing, nullptr)
{
    const uint64 bytes = getNumBytes();
    // Tested in 64 bits, before the size is narrowed to std::size_t for the allocation.
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        throw std::bad_alloc();
    // One byte at least, so that a raster of no pixels still has storage.
    myOwned = new unsigned char[std::max<uint64>(bytes, 1)]();
    myPixels = myOwned;
}

// Pixels passed in stay the caller's: myOwned remains null and the destructor frees nothing. A
// negative resolution becomes 0.
PXL_Raster::PXL_Raster(int xres, int yres, int format, int packing, void *pixels)
    : myXres(std::max(xres, 0)), myYres(std::max(yres, 0)), myFormat(format), myPacking(packing),
      myPixels(pixels), myOwned(nullptr)
{
}

PXL_Raster::~PXL_Raster() { delete[] myOwned; }

int PXL_Raster::bytesPerComponent(int format)
{
    switch (format) {
    case PXL_INT16:
    case PXL_FLOAT16:
        return 2;
    case PXL_INT32:
    case PXL_FLOAT32:
        return 4;
    default:
        return 1;
    }
}

int PXL_Raster::componentsPerPixel(int packing)
{
    switch (packing) {
    case PXL_PACK_DUAL:
    case PXL_PACK_DUAL_SPLIT:
        return 2;
    case PXL_PACK_RGB:
        return 3;
    case PXL_PACK_RGBA:
        return 4;
    default:
        return 1;
    }
}

int PXL_Raster::getBytesPerComponent() const { return bytesPerComponent(myFormat); }

int PXL_Raster::getComponentsPerPixel() const { return componentsPerPixel(myPacking); }

// The cast makes the product 64 bits wide. A row of 640 RGBA pixels in PXL_FLOAT16 takes 640 * 4 *
// 2 = 5120 bytes.
uint64 PXL_Raster::getStride() const
{
    return static_cast<uint64>(myXres) * getComponentsPerPixel() * getBytesPerComponent();
}

uint64 PXL_Raster::getNumBytes() const { return getStride() * static_cast<uint64>(myYres); }

// Coordinates are not checked against the resolution. In a PXL_FLOAT32 RGB raster 10 pixels wide,
// component 1 of pixel (2, 1) lies at 1 * 120 + (2 * 3 + 1) * 4 = 148.
void *PXL_Raster::getPixel(int x, int y, int component) const
{
    if (!myPixels)
        return nullptr;
    const uint64 offset =
        static_cast<uint64>(y) * getStride() +
        (static_cast<uint64>(x) * getComponentsPerPixel() + component) * getBytesPerComponent();
    return static_cast<unsigned char *>(myPixels) + offset;
}

void PXL_Raster::setComponent(int x, int y, int component, float value)
{
    void *address = getPixel(x, y, component);
    if (!address)
        return;
    // NaN passes through std::clamp and has no integer to round to, so it is stored as 0. The
    // float formats bypass this and keep values outside 0 to 1.
    const float unit = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    switch (myFormat) {
    case PXL_FLOAT32:
        std::memcpy(address, &value, sizeof value);
        break;
    case PXL_FLOAT16: {
        const uint16 bits = floatToHalf(value);
        std::memcpy(address, &bits, sizeof bits);
        break;
    }
    case PXL_INT16: {
        const uint16 stored = static_cast<uint16>(std::lround(unit * 65535.0f));
        std::memcpy(address, &stored, sizeof stored);
        break;
    }
    case PXL_INT32: {
        // The factor is a double because a float would round it up to 4294967296, which overflows
        // uint32 when unit is 1.
        const uint32 stored = static_cast<uint32>(std::llround(unit * 4294967295.0));
        std::memcpy(address, &stored, sizeof stored);
        break;
    }
    default:
        *static_cast<unsigned char *>(address) =
            static_cast<unsigned char>(std::lround(unit * 255.0f));
        break;
    }
}

// Rounds to the nearest half, ties to even. For 1.0f the exponent 127 becomes 15 and the result is
// 0x3c00.
uint16 PXL_Raster::floatToHalf(float value)
{
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16 sign = static_cast<uint16>((bits >> 16) & 0x8000u);
    const uint32 exponent = (bits >> 23) & 0xffu;
    uint32 mantissa = bits & 0x7fffffu;
    // Infinity stays infinite; a NaN keeps its sign but loses its payload, with 0x200 set so that
    // it does not turn into infinity.
    if (exponent == 0xffu)
        return sign | 0x7c00u | (mantissa ? 0x200u : 0u);
    // Unbiased exponent rebiased for a half.
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 0x1f)
        return sign | 0x7c00u;
    if (halfExponent <= 0) {
        // Here the magnitude is below 2^-25, less than half the smallest subnormal, so it rounds
        // to a signed zero.
        if (halfExponent < -10)
            return sign;
        // A subnormal has no implied leading bit, so it is made explicit before shifting. For
        // 2^-24, halfExponent is -9, the shift is 23 and the result is 1.
        mantissa |= 0x800000u;
        const int shift = 14 - halfExponent;
        const uint32 half = mantissa >> shift;
        const uint32 rest = mantissa & ((1u << shift) - 1);
        const uint32 middle = 1u << (shift - 1);
        // Rounding up from 0x3ff gives 0x400, which is correctly the smallest normal half.
        const uint32 rounded =
            half + ((rest > middle || (rest == middle && (half & 1u))) ? 1u : 0u);
        return static_cast<uint16>(sign | rounded);
    }
    uint32 half = (static_cast<uint32>(halfExponent) << 10) | (mantissa >> 13);
    const uint32 rest = mantissa & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;  // may carry into the exponent, up to infinity, as it should
    return static_cast<uint16>(sign | half);
}
