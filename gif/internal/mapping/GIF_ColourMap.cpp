#include "mapping/GIF_ColourMap.h"

#include "base/GIF_Pixel.h"
#include "base/GIF_Simd.h"
#include "format/GIF_Format.h"
#include "nearest/GIF_NearestLookup.h"
#include "nearest/GIF_NearestSearch.h"
#include "threads/GIF_FrameProgress.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace {

const int32_t roundingOffset = 127;

// Alpha bytes below this are transparent pixels, which a mapping that skips
// them neither maps nor lets pass on error.
const uint32_t transparentBelow = 128;

// Mapped pixel words of the table's entries: colour in bytes 0-2, index in
// byte 3.
void entryWords(const GIF_ColourTable &table, uint32_t words[256])
{
    for (uint32_t i = 0; i < 256; ++i)
        words[i] = uint32_t(table.red[i]) | uint32_t(table.green[i]) << 8 |
                   uint32_t(table.blue[i]) << 16 | i << 24;
}

// Red, green and blue in 8-bit fixed point, and a fourth value that stays 0.
// Never negative: every share that is passed on is clamped at 0.
struct WorkPixel {
    alignas(16) int32_t value[4];
};

#if GIF_SIMD_SSE2
// A work pixel in a register, so that the pixel being mapped and the one
// that takes its weight-7 share need not go through memory.
typedef __m128i WorkLanes;

inline WorkLanes lanesOf(const WorkPixel &pixel)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(pixel.value));
}

inline void storeLanes(WorkPixel &pixel, WorkLanes lanes)
{
    _mm_store_si128(reinterpret_cast<__m128i *>(pixel.value), lanes);
}

// The colour a work pixel asks for: its values rounded to whole components,
// which may lie above 255.
inline void roundedColour(WorkLanes work, int32_t &red, int32_t &green, int32_t &blue)
{
    const __m128i colour = _mm_srli_epi32(_mm_add_epi32(work, _mm_set1_epi32(roundingOffset)), 8);
    red = _mm_cvtsi128_si32(colour);
    green = _mm_cvtsi128_si32(_mm_shuffle_epi32(colour, 0x55));
    blue = _mm_cvtsi128_si32(_mm_shuffle_epi32(colour, 0xAA));
}

// The error of one mapped pixel and its four weighted shares, all channels
// at once; each share is what error * weight / 16 gives channel by channel.
class ErrorShares {
public:
    ErrorShares(WorkLanes work, const WorkPixel &entry)
    {
        const __m128i error = _mm_sub_epi32(work, lanesOf(entry));
        right = sixteenths(_mm_sub_epi32(_mm_slli_epi32(error, 3), error));
        belowLeft = sixteenths(_mm_add_epi32(_mm_slli_epi32(error, 1), error));
        below = sixteenths(_mm_add_epi32(_mm_slli_epi32(error, 2), error));
        belowRight = sixteenths(error);
    }

    WorkLanes passedRight(WorkLanes target) const { return passed(target, right); }
    void passBelowLeft(WorkPixel &target) const { pass(target, belowLeft); }
    void passBelow(WorkPixel &target) const { pass(target, below); }
    void passBelowRight(WorkPixel &target) const { pass(target, belowRight); }

private:
    // Division by 16 rounding toward zero, as the integer division does.
    static __m128i sixteenths(__m128i weighted)
    {
        const __m128i bias = _mm_srli_epi32(_mm_srai_epi32(weighted, 31), 28);
        return _mm_srai_epi32(_mm_add_epi32(weighted, bias), 4);
    }

    static WorkLanes passed(WorkLanes target, __m128i share)
    {
        const __m128i sum = _mm_add_epi32(target, share);
        return _mm_andnot_si128(_mm_srai_epi32(sum, 31), sum);
    }

    static void pass(WorkPixel &target, __m128i share)
    {
        storeLanes(target, passed(lanesOf(target), share));
    }

    __m128i right;
    __m128i belowLeft;
    __m128i below;
    __m128i belowRight;
};

inline void loadWorkPixel(WorkPixel &pixel, const uint8_t *source)
{
    const __m128i colour =
        _mm_cvtsi32_si128(int32_t(GIF_Pixel::load(source) & GIF_Pixel::colourMask));
    const __m128i zero = _mm_setzero_si128();
    storeLanes(pixel, _mm_slli_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(colour, zero), zero), 8));
}
#else
typedef WorkPixel WorkLanes;

inline WorkLanes lanesOf(const WorkPixel &pixel) { return pixel; }

inline void storeLanes(WorkPixel &pixel, WorkLanes lanes) { pixel = lanes; }

inline void roundedColour(WorkLanes work, int32_t &red, int32_t &green, int32_t &blue)
{
    red = (work.value[0] + roundingOffset) / 256;
    green = (work.value[1] + roundingOffset) / 256;
    blue = (work.value[2] + roundingOffset) / 256;
}

class ErrorShares {
public:
    ErrorShares(WorkLanes work, const WorkPixel &entry)
    {
        for (int c = 0; c < 3; ++c)
            error[c] = work.value[c] - entry.value[c];
    }

    WorkLanes passedRight(WorkLanes target) const
    {
        pass(target, 7);
        return target;
    }
    void passBelowLeft(WorkPixel &target) const { pass(target, 3); }
    void passBelow(WorkPixel &target) const { pass(target, 5); }
    void passBelowRight(WorkPixel &target) const { pass(target, 1); }

private:
    void pass(WorkPixel &target, int32_t weight) const
    {
        for (int c = 0; c < 3; ++c) {
            const int32_t sum = target.value[c] + error[c] * weight / 16;
            target.value[c] = sum > 0 ? sum : 0;
        }
    }

    int32_t error[3];
};

inline void loadWorkPixel(WorkPixel &pixel, const uint8_t *source)
{
    for (int c = 0; c < 3; ++c)
        pixel.value[c] = int32_t(source[c]) * 256;
    pixel.value[3] = 0;
}
#endif

// The table's colours as work pixels.
void entryPixels(const GIF_ColourTable &table, WorkPixel pixels[256])
{
    for (int32_t i = 0; i < 256; ++i) {
        pixels[i].value[0] = table.red[i] * 256;
        pixels[i].value[1] = table.green[i] * 256;
        pixels[i].value[2] = table.blue[i] * 256;
        pixels[i].value[3] = 0;
    }
}

// Diffused components may lie above 255; they are compared as they are.
inline bool withinTolerance(int32_t red, int32_t green, int32_t blue, uint32_t shown,
                            int32_t tolerance)
{
    const int32_t d[3] = {red - int32_t(shown & 0xFFu), green - int32_t((shown >> 8) & 0xFFu),
                          blue - int32_t((shown >> 16) & 0xFFu)};
    for (int c = 0; c < 3; ++c)
        if (d[c] > tolerance || d[c] < -tolerance)
            return false;
    return true;
}

}  // namespace

void findNearestColour(const GIF_ColourTable &table, int32_t queryRed, int32_t queryGreen,
                       int32_t queryBlue, int32_t &bestIndex, int32_t &bestDiff, int32_t node)
{
    const int32_t query[3] = {queryRed, queryGreen, queryBlue};
    const GIF_NearestSearch searcher(table);
    searcher.search(query, bestIndex, bestDiff, node);
}

namespace {

template <GIF_ListScan::Scan scan, bool exact>
inline bool mapByNearestWith(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                             int32_t width, int32_t height, const GIF_ColourTable &table,
                             int32_t tolerance)
{
    typedef GIF_NearestLookup<GIF_NearestGridBytes, scan, true> Lookup;
    const std::unique_ptr<Lookup> lookup(new (std::nothrow) Lookup(table));
    if (!lookup)
        return false;
    uint32_t words[256];
    entryWords(table, words);
    const int64_t count = int64_t(width) * int64_t(height);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t colour = GIF_Pixel::load(frame + i * 4) & GIF_Pixel::colourMask;
        if (previous != nullptr) {
            const uint32_t shown = GIF_Pixel::load(previous + i * 4) & GIF_Pixel::colourMask;
            if (exact ? shown == colour : GIF_Pixel::nearColour(shown, colour, tolerance)) {
                GIF_Pixel::store(out + i * 4, shown);
                continue;
            }
        }
        GIF_Pixel::store(out + i * 4,
                         words[lookup->find(int32_t(colour & 0xFFu), int32_t((colour >> 8) & 0xFFu),
                                            int32_t(colour >> 16))]);
    }
    return true;
}

// The exact test has a loop of its own, so that the default costs what it
// cost before there was a tolerance.
template <GIF_ListScan::Scan scan>
inline bool mapByNearestScan(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                             int32_t width, int32_t height, const GIF_ColourTable &table,
                             int32_t tolerance)
{
    if (tolerance == 0)
        return mapByNearestWith<scan, true>(previous, frame, out, width, height, table, 0);
    return mapByNearestWith<scan, false>(previous, frame, out, width, height, table, tolerance);
}

#if GIF_SIMD_AVX2
// The whole loop is built for AVX2, so that the scan is inlined into it as
// the SSE2 one is into the other.
GIF_TARGET_AVX2 __attribute__((flatten)) bool
mapByNearestAvx2(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                 int32_t height, const GIF_ColourTable &table, int32_t tolerance)
{
    return mapByNearestScan<GIF_ListScan::scanAvx2>(previous, frame, out, width, height, table,
                                                    tolerance);
}
#endif

}  // namespace

bool mapByNearestWithin(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                        int32_t height, const GIF_ColourTable &table, int32_t tolerance)
{
#if GIF_SIMD_AVX2
    if (GIF_Simd::hasAvx2())
        return mapByNearestAvx2(previous, frame, out, width, height, table, tolerance);
#endif
    return mapByNearestScan<GIF_ListScan::scan>(previous, frame, out, width, height, table,
                                                tolerance);
}

bool mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                  int32_t height, const GIF_ColourTable &table)
{
    return mapByNearestWithin(previous, frame, out, width, height, table, 0);
}

bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                      int32_t height, const GIF_ColourTable &table)
{
    return mapWithDiffusionPaced(previous, frame, out, width, height, table, 0, nullptr, nullptr);
}

bool mapWithDiffusionWithin(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                            int32_t width, int32_t height, const GIF_ColourTable &table,
                            int32_t tolerance)
{
    return mapWithDiffusionPaced(previous, frame, out, width, height, table, tolerance, nullptr,
                                 nullptr);
}

namespace {

// A pixel's work values are final once the pixel is mapped: errors only move
// forward, at most width + 1 pixels. So the work values live in a ring of
// at least width + 2 pixels instead of a whole frame, and each mapped pixel
// goes to `out` at once; the ring slot it leaves takes the pixel that many
// places ahead. Reading `previous` at pixel P just before writing `out` at P
// keeps the in-place use exact. The one allocation holds the ring and the
// look-up.
//
// The next frame follows this one's published count, so the count goes out
// in steps small against a frame and large against the cost of a store; a
// frame that follows another waits for the other's count a step at a time.
template <GIF_ListScan::Scan scan, bool skipTransparent>
inline bool diffuse(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                    int32_t height, const GIF_ColourTable &table, int32_t tolerance,
                    const GIF_FrameProgress *ahead, GIF_FrameProgress *own)
{
    typedef GIF_NearestLookup<GIF_NearestGridDiffused, scan> DiffusionLookup;
    const int64_t publishStep = 1024;
    const int64_t count = int64_t(width) * int64_t(height);
    if (count <= 0)
        return true;
    int64_t ringSize = 1;
    while (ringSize < int64_t(width) + 2)
        ringSize *= 2;
    const int64_t ringMask = ringSize - 1;
    const size_t lookupBytes =
        (sizeof(DiffusionLookup) + alignof(WorkPixel) - 1) & ~(alignof(WorkPixel) - 1);
    void *memory = std::malloc(lookupBytes + size_t(ringSize) * sizeof(WorkPixel));
    if (memory == nullptr)
        return false;
    DiffusionLookup &lookup = *new (memory) DiffusionLookup(table);
    WorkPixel *ring =
        reinterpret_cast<WorkPixel *>(static_cast<unsigned char *>(memory) + lookupBytes);
    for (int64_t p = 0; p < ringSize && p < count; ++p)
        loadWorkPixel(ring[p], frame + p * 4);

    uint32_t words[256];
    entryWords(table, words);
    WorkPixel entries[256];
    entryPixels(table, entries);
    // In a frame one pixel wide the weight-3 target is the pixel itself,
    // already mapped; it gets nothing, so bytes 0-2 hold the colour shown.
    const bool belowLeft = width > 1;
    int64_t aheadDone = ahead != nullptr ? 0 : count;
    // From three pixels wide the weight-7 target takes no other share of the
    // same pixel, so it is passed in a register; narrower frames pass it in
    // the ring, where the other shares follow it in their order.
    const bool wide = width > 2;
    WorkLanes work = lanesOf(ring[0]);
    // Inside (a frame at least three pixels wide, and the ring's next pixel
    // still to load) every target and the slot's next pixel exist, so that
    // most pixels are mapped with no test of the frame's end.
    const auto mapPixel = [&](int64_t p, auto insideness) {
        const bool inside = decltype(insideness)::value;
        int32_t red;
        int32_t green;
        int32_t blue;
        roundedColour(work, red, green, blue);
        const uint32_t colour = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        bool unchanged = false;
        uint32_t shown = 0;
        if (skipTransparent && GIF_Pixel::load(frame + p * 4) >> 24 < transparentBelow) {
            unchanged = true;
        } else if (previous != nullptr) {
            shown = GIF_Pixel::load(previous + p * 4) & GIF_Pixel::colourMask;
            unchanged = tolerance == 0 ? (red | green | blue) < 256 && shown == colour
                                       : withinTolerance(red, green, blue, shown, tolerance);
        }
        WorkPixel &next = ring[(p + 1) & ringMask];
        if (unchanged) {
            GIF_Pixel::store(out + p * 4, shown);
            if (inside || p + 1 < count)
                work = lanesOf(next);
        } else {
            const uint32_t entry = lookup.find(red, green, blue);
            const ErrorShares shares(work, entries[entry]);
            GIF_Pixel::store(out + p * 4, words[entry]);
            if (inside || p + 1 < count) {
                work = shares.passedRight(lanesOf(next));
                if (!inside && !wide)
                    storeLanes(next, work);
            }
            if (inside || (belowLeft && p + width - 1 < count))
                shares.passBelowLeft(ring[(p + width - 1) & ringMask]);
            if (inside || p + width < count)
                shares.passBelow(ring[(p + width) & ringMask]);
            if (inside || p + width + 1 < count)
                shares.passBelowRight(ring[(p + width + 1) & ringMask]);
            if (!inside && !wide && p + 1 < count)
                work = lanesOf(next);
        }
        if (inside || p + ringSize < count)
            loadWorkPixel(ring[p & ringMask], frame + (p + ringSize) * 4);
    };
    const int64_t insideEnd = wide && count > ringSize ? count - ringSize : 0;
    for (int64_t start = 0; start < count; start += publishStep) {
        const int64_t end = start + publishStep < count ? start + publishStep : count;
        if (own != nullptr)
            own->publish(start);
        while (aheadDone < end)
            aheadDone = ahead->waitPast(aheadDone);
        int64_t p = start;
        for (; p < end && p < insideEnd; ++p)
            mapPixel(p, std::true_type());
        for (; p < end; ++p)
            mapPixel(p, std::false_type());
    }
    if (own != nullptr)
        own->publish(count);
    lookup.~DiffusionLookup();
    std::free(memory);
    return true;
}

#if GIF_SIMD_AVX2
template <bool skipTransparent>
GIF_TARGET_AVX2 __attribute__((flatten)) bool
diffuseAvx2(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
            int32_t height, const GIF_ColourTable &table, int32_t tolerance,
            const GIF_FrameProgress *ahead, GIF_FrameProgress *own)
{
    return diffuse<GIF_ListScan::scanAvx2, skipTransparent>(previous, frame, out, width, height,
                                                            table, tolerance, ahead, own);
}
#endif

}  // namespace

bool mapWithDiffusionPaced(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                           int32_t width, int32_t height, const GIF_ColourTable &table,
                           int32_t tolerance, const GIF_FrameProgress *ahead,
                           GIF_FrameProgress *own, bool skipTransparent)
{
#if GIF_SIMD_AVX2
    if (GIF_Simd::hasAvx2())
        return skipTransparent ? diffuseAvx2<true>(previous, frame, out, width, height, table,
                                                   tolerance, ahead, own)
                               : diffuseAvx2<false>(previous, frame, out, width, height, table,
                                                    tolerance, ahead, own);
#endif
    return skipTransparent ? diffuse<GIF_ListScan::scan, true>(previous, frame, out, width, height,
                                                               table, tolerance, ahead, own)
                           : diffuse<GIF_ListScan::scan, false>(previous, frame, out, width, height,
                                                                table, tolerance, ahead, own);
}
