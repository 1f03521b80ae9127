#include "mapping/GIF_ColourMap.h"

#include "base/GIF_Pixel.h"
#include "format/GIF_Format.h"
#include "nearest/GIF_NearestLookup.h"
#include "nearest/GIF_NearestSearch.h"
#include "pipeline/GIF_FrameProgress.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace
{

const int32_t roundingOffset = 127;

// Mapped pixel words of the table's entries: colour in bytes 0-2, index in
// byte 3.
void entryWords(const GIF_ColourTable &table, uint32_t words[256])
{
    for (uint32_t i = 0; i < 256; ++i)
        words[i] = uint32_t(table.red[i]) | uint32_t(table.green[i]) << 8 |
                   uint32_t(table.blue[i]) << 16 | i << 24;
}

struct WorkPixel
{
    int32_t value[4];
};

inline void passError(WorkPixel &target, const int32_t error[3], int32_t weight)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t sum = target.value[c] + error[c] * weight / 16;
        target.value[c] = sum > 0 ? sum : 0;
    }
}

// Diffused components may lie above 255; they are compared as they are.
inline bool withinTolerance(int32_t red, int32_t green, int32_t blue,
                            uint32_t shown, int32_t tolerance)
{
    const int32_t d[3] = {red - int32_t(shown & 0xFFu),
                          green - int32_t((shown >> 8) & 0xFFu),
                          blue - int32_t((shown >> 16) & 0xFFu)};
    for (int c = 0; c < 3; ++c)
        if (d[c] > tolerance || d[c] < -tolerance)
            return false;
    return true;
}

inline void loadWorkPixel(WorkPixel &pixel, const uint8_t *source)
{
    for (int c = 0; c < 4; ++c)
        pixel.value[c] = int32_t(source[c]) * 256;
}

}

void findNearestColour(const GIF_ColourTable &table, int32_t queryRed,
                       int32_t queryGreen, int32_t queryBlue,
                       int32_t &bestIndex, int32_t &bestDiff, int32_t node)
{
    const int32_t query[3] = {queryRed, queryGreen, queryBlue};
    const GIF_NearestSearch searcher(table);
    searcher.search(query, bestIndex, bestDiff, node);
}

namespace
{

template <GIF_ListScan::Scan scan, bool exact>
inline bool mapByNearestWith(const uint8_t *previous, const uint8_t *frame,
                             uint8_t *out, int32_t width, int32_t height,
                             const GIF_ColourTable &table, int32_t tolerance)
{
    typedef GIF_NearestLookup<GIF_NearestGridBytes, scan, true> Lookup;
    const std::unique_ptr<Lookup> lookup(new (std::nothrow) Lookup(table));
    if (!lookup)
        return false;
    uint32_t words[256];
    entryWords(table, words);
    const int64_t count = int64_t(width) * int64_t(height);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t colour =
            GIF_Pixel::load(frame + i * 4) & GIF_Pixel::colourMask;
        if (previous != nullptr) {
            const uint32_t shown =
                GIF_Pixel::load(previous + i * 4) & GIF_Pixel::colourMask;
            if (exact ? shown == colour
                      : GIF_Pixel::nearColour(shown, colour, tolerance)) {
                GIF_Pixel::store(out + i * 4, shown);
                continue;
            }
        }
        GIF_Pixel::store(out + i * 4,
                         words[lookup->find(int32_t(colour & 0xFFu),
                                            int32_t((colour >> 8) & 0xFFu),
                                            int32_t(colour >> 16))]);
    }
    return true;
}

// The exact test has a loop of its own, so that the default costs what it
// cost before there was a tolerance.
template <GIF_ListScan::Scan scan>
inline bool mapByNearestScan(const uint8_t *previous, const uint8_t *frame,
                             uint8_t *out, int32_t width, int32_t height,
                             const GIF_ColourTable &table, int32_t tolerance)
{
    if (tolerance == 0)
        return mapByNearestWith<scan, true>(previous, frame, out, width,
                                            height, table, 0);
    return mapByNearestWith<scan, false>(previous, frame, out, width, height,
                                         table, tolerance);
}

#if GIF_SIMD_AVX2
// The whole loop is built for AVX2, so that the scan is inlined into it as
// the SSE2 one is into the other.
GIF_TARGET_AVX2 __attribute__((flatten)) bool
mapByNearestAvx2(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                 int32_t width, int32_t height, const GIF_ColourTable &table,
                 int32_t tolerance)
{
    return mapByNearestScan<GIF_ListScan::scanAvx2>(previous, frame, out, width,
                                                    height, table, tolerance);
}
#endif

}

bool mapByNearestWithin(const uint8_t *previous, const uint8_t *frame,
                        uint8_t *out, int32_t width, int32_t height,
                        const GIF_ColourTable &table, int32_t tolerance)
{
#if GIF_SIMD_AVX2
    if (GIF_Simd::hasAvx2())
        return mapByNearestAvx2(previous, frame, out, width, height, table,
                                tolerance);
#endif
    return mapByNearestScan<GIF_ListScan::scan>(previous, frame, out, width,
                                                height, table, tolerance);
}

bool mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                  int32_t width, int32_t height, const GIF_ColourTable &table)
{
    return mapByNearestWithin(previous, frame, out, width, height, table, 0);
}

typedef GIF_NearestLookup<GIF_NearestGridDiffused> DiffusionLookup;

bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame,
                      uint8_t *out, int32_t width, int32_t height,
                      const GIF_ColourTable &table)
{
    return mapWithDiffusionPaced(previous, frame, out, width, height, table, 0,
                                 nullptr, nullptr);
}

bool mapWithDiffusionWithin(const uint8_t *previous, const uint8_t *frame,
                            uint8_t *out, int32_t width, int32_t height,
                            const GIF_ColourTable &table, int32_t tolerance)
{
    return mapWithDiffusionPaced(previous, frame, out, width, height, table,
                                 tolerance, nullptr, nullptr);
}

// A pixel's work values are final once the pixel is mapped: errors only move
// forward, at most width + 1 pixels. So the work values live in a ring of
// at least width + 2 pixels instead of a whole frame, and each mapped pixel
// goes to `out` at once; the ring slot it leaves takes the pixel that many
// places ahead. Reading `previous` at pixel P just before writing `out` at P
// keeps the in-place use exact. The one allocation holds the ring and the
// look-up, whose grid reaches the diffused colours above 255.
//
// The next frame follows this one's published count, so the count goes out
// in steps small against a frame and large against the cost of a store.
bool mapWithDiffusionPaced(const uint8_t *previous, const uint8_t *frame,
                           uint8_t *out, int32_t width, int32_t height,
                           const GIF_ColourTable &table, int32_t tolerance,
                           const GIF_FrameProgress *ahead,
                           GIF_FrameProgress *own)
{
    const int64_t publishStep = 1024;
    const int64_t count = int64_t(width) * int64_t(height);
    if (count <= 0)
        return true;
    int64_t ringSize = 1;
    while (ringSize < int64_t(width) + 2)
        ringSize *= 2;
    const int64_t ringMask = ringSize - 1;
    const size_t lookupBytes = (sizeof(DiffusionLookup) + alignof(WorkPixel) - 1) &
                               ~(alignof(WorkPixel) - 1);
    void *memory =
        std::malloc(lookupBytes + size_t(ringSize) * sizeof(WorkPixel));
    if (memory == nullptr)
        return false;
    DiffusionLookup &lookup = *new (memory) DiffusionLookup(table);
    WorkPixel *ring = reinterpret_cast<WorkPixel *>(
        static_cast<unsigned char *>(memory) + lookupBytes);
    for (int64_t p = 0; p < ringSize && p < count; ++p)
        loadWorkPixel(ring[p], frame + p * 4);

    uint32_t words[256];
    entryWords(table, words);
    // In a frame one pixel wide the weight-3 target is the pixel itself,
    // already mapped; it gets nothing, so bytes 0-2 hold the colour shown.
    const bool belowLeft = width > 1;
    int64_t aheadDone = ahead != nullptr ? 0 : count;
    for (int64_t p = 0; p < count; ++p) {
        if (p == aheadDone)
            aheadDone = ahead->waitPast(p);
        if (own != nullptr && p % publishStep == 0)
            own->publish(p);
        WorkPixel &work = ring[p & ringMask];
        const int32_t red = (work.value[0] + roundingOffset) / 256;
        const int32_t green = (work.value[1] + roundingOffset) / 256;
        const int32_t blue = (work.value[2] + roundingOffset) / 256;
        const uint32_t colour =
            uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        bool unchanged = false;
        uint32_t shown = 0;
        if (previous != nullptr) {
            shown = GIF_Pixel::load(previous + p * 4) & GIF_Pixel::colourMask;
            unchanged = tolerance == 0
                            ? (red | green | blue) < 256 && shown == colour
                            : withinTolerance(red, green, blue, shown, tolerance);
        }
        if (unchanged) {
            GIF_Pixel::store(out + p * 4, shown);
        } else {
            const uint32_t entry = lookup.find(red, green, blue);
            const int32_t error[3] = {work.value[0] - table.red[entry] * 256,
                                      work.value[1] - table.green[entry] * 256,
                                      work.value[2] - table.blue[entry] * 256};
            GIF_Pixel::store(out + p * 4, words[entry]);
            if (p + 1 < count)
                passError(ring[(p + 1) & ringMask], error, 7);
            if (belowLeft && p + width - 1 < count)
                passError(ring[(p + width - 1) & ringMask], error, 3);
            if (p + width < count)
                passError(ring[(p + width) & ringMask], error, 5);
            if (p + width + 1 < count)
                passError(ring[(p + width + 1) & ringMask], error, 1);
        }
        if (p + ringSize < count)
            loadWorkPixel(work, frame + (p + ringSize) * 4);
    }
    if (own != nullptr)
        own->publish(count);
    lookup.~DiffusionLookup();
    std::free(memory);
    return true;
}
