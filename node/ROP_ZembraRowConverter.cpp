#include "ROP_ZembraRowConverter.h"

#include "ROP_ZembraConversion.h"

#include <PXL/PXL_Types.h>

#include <cstring>
#include <iterator>

#if ROP_ZEMBRA_SIMD_SSE2
#include <emmintrin.h>
#endif

namespace {

constexpr uint8 absentColour = 0;
constexpr uint8 absentAlpha = 255;

// v × 256 is exact in float for every v below 1 (a power-of-two scale of a
// value far from the top of the range), so truncating it is the floor that
// the plain form takes in double. Clamping to 255 before the conversion
// covers 1 and above, infinity included; the comparison sends NaN, zeros and
// negatives to 0.
uint8 floatByte(float v)
{
    const float scaled = v > 0.0f ? v * 256.0f : 0.0f;
    return static_cast<uint8>(scaled < 255.0f ? scaled : 255.0f);
}

#if ROP_ZEMBRA_SIMD_SSE2
// The same steps as floatByte for four floats, as 32-bit lanes.
__m128i floatLanes(const uint8 *components)
{
    const __m128 v = _mm_loadu_ps(reinterpret_cast<const float *>(components));
    const __m128 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
    const __m128 scaled = _mm_and_ps(_mm_mul_ps(v, _mm_set1_ps(256.0f)), positive);
    return _mm_cvttps_epi32(_mm_min_ps(scaled, _mm_set1_ps(255.0f)));
}
#endif

// Byte of every half, indexed by its 16 bits, as the per-pixel form maps it;
// filled in place, so that no copy of it ever sits on the stack.
struct HalfBytes {
    HalfBytes()
    {
        for (std::size_t bits = 0; bits < std::size(bytes); ++bits)
            bytes[bits] =
                ROP_ZembraConversion::componentByte(static_cast<double>(fpreal16::_toFloat[bits]));
    }

    uint8 bytes[1 << 16];
};

const uint8 *halfBytes()
{
    static const HalfBytes table;
    return table.bytes;
}

// The bytes of n float or half components that follow each other in memory,
// with no alignment asked.
void convertFloats(const uint8 *components, std::size_t n, uint8 *out)
{
    std::size_t i = 0;
#if ROP_ZEMBRA_SIMD_SSE2
    for (; i + 16 <= n; i += 16) {
        const uint8 *at = components + 4 * i;
        // Lanes hold 0 to 255, so neither saturating pack changes a value.
        const __m128i low = _mm_packs_epi32(floatLanes(at), floatLanes(at + 16));
        const __m128i high = _mm_packs_epi32(floatLanes(at + 32), floatLanes(at + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i) {
        float v;
        std::memcpy(&v, components + 4 * i, sizeof v);
        out[i] = floatByte(v);
    }
}

void convertHalves(const uint8 *components, std::size_t n, uint8 *out)
{
    const uint8 *table = halfBytes();
    std::size_t i = 0;
    // Eight at a time, so that the halves come in with one load and the bytes
    // go out with one store.
    for (; i + 8 <= n; i += 8) {
        uint16 bits[8];
        uint8 bytes[8];
        std::memcpy(bits, components + 2 * i, sizeof bits);
        for (int k = 0; k < 8; ++k)
            bytes[k] = table[bits[k]];
        std::memcpy(out + i, bytes, sizeof bytes);
    }
    for (; i < n; ++i) {
        uint16 bits;
        std::memcpy(&bits, components + 2 * i, sizeof bits);
        out[i] = table[bits];
    }
}

template <int N>
void spread(const uint8 *from, int32 width, uint8 *out)
{
    if constexpr (N == 1) {
        // A plain loop, which the compiler vectorises.
        for (int32 x = 0; x < width; ++x, out += 4) {
            out[0] = from[x];
            out[1] = out[2] = absentColour;
            out[3] = absentAlpha;
        }
    } else {
        for (int32 x = 0; x < width; ++x, from += N, out += 4) {
            // Built in registers and stored as one word.
            const uint8 pixel[4] = {from[0], from[1], N > 2 ? from[2] : absentColour,
                                    N > 3 ? from[3] : absentAlpha};
            std::memcpy(out, pixel, sizeof pixel);
        }
    }
}

void spreadComponents(int count, const uint8 *from, int32 width, uint8 *out)
{
    switch (count) {
    case 1:
        spread<1>(from, width, out);
        break;
    case 2:
        spread<2>(from, width, out);
        break;
    case 3:
        spread<3>(from, width, out);
        break;
    default:
        spread<4>(from, width, out);
        break;
    }
}

}  // namespace

ROP_ZembraRowConverter::ROP_ZembraRowConverter(int packing, int dataFormat)
    : count(ROP_ZembraConversion::componentsRead(packing)), format(dataFormat),
      componentSize(dataFormat == PXL_FLOAT16 ? sizeof(uint16) : sizeof(float))
{
}

void ROP_ZembraRowConverter::convertComponents(const uint8 *components, std::size_t n,
                                               uint8 *out) const
{
    if (format == PXL_FLOAT16)
        convertHalves(components, n, out);
    else
        convertFloats(components, n, out);
}

void ROP_ZembraRowConverter::convertRow(const uint8 *first, std::ptrdiff_t pixelStep, int32 width,
                                        uint8 *out)
{
    if (count == 0) {
        for (int32 x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = absentColour;
            out[3] = absentAlpha;
        }
        return;
    }
    const std::size_t pixelSize = static_cast<std::size_t>(count) * componentSize;
    if (width > 1 && pixelStep != static_cast<std::ptrdiff_t>(pixelSize)) {
        convertSpaced(first, pixelStep, width, out);
        return;
    }
    // Packed pixels are one run of components, converted in one pass; the
    // bytes are spread to four per pixel after, unless they are already.
    const std::size_t components =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(count);
    if (count == 4) {
        convertComponents(first, components, out);
        return;
    }
    scratch.resize(components);
    convertComponents(first, components, scratch.data());
    spreadComponents(count, scratch.data(), width, out);
}

void ROP_ZembraRowConverter::convertSpaced(const uint8 *first, std::ptrdiff_t pixelStep,
                                           int32 width, uint8 *out) const
{
    const uint8 *table = halfBytes();
    for (int32 x = 0; x < width; ++x, first += pixelStep, out += 4) {
        uint8 pixel[4] = {absentColour, absentColour, absentColour, absentAlpha};
        for (int i = 0; i < count; ++i) {
            if (format == PXL_FLOAT16) {
                uint16 bits;
                std::memcpy(&bits, first + 2 * i, sizeof bits);
                pixel[i] = table[bits];
            } else {
                float v;
                std::memcpy(&v, first + 4 * i, sizeof v);
                pixel[i] = floatByte(v);
            }
        }
        std::memcpy(out, pixel, sizeof pixel);
    }
}
