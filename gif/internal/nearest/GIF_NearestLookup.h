#pragma once

#include "GIF_ColourTable.h"
#include "nearest/GIF_NearestGrid.h"
#include "nearest/GIF_NearestSearch.h"

#include <cstdint>

// The search's result (findNearestColour from the root, starting from index
// 1 and difference 1000000) for one frame's queries, by the cheapest means
// that gives it. The result is a function of the table and the colour alone,
// so the previous query's answer, the grid's lists and the colour cache all
// answer exactly what a new search would; what none of them holds goes
// through the tree. Both mappings ask it; Layout and scan are the grid's.
//
// With `cacheFirst` the colour cache is asked before the grid, and is larger:
// a photograph repeats many of its colours away from the pixel before, and
// 65536 slots (256 KiB, within the second-level cache) save about a sixth of
// a photo pan frame's instructions in nearest-colour mapping, a twentieth of
// a grainy photo's. Diffused colours seldom repeat, so there the cache, of
// 4096 slots, holds only what the lists do not answer.
//
// About 100 KiB with the byte grid (350 KiB with `cacheFirst`), 2.3 MiB with
// the diffusion grid: callers take it from the heap.
template <typename Layout, GIF_ListScan::Scan scan = GIF_ListScan::scan, bool cacheFirst = false>
class GIF_NearestLookup {
public:
    explicit GIF_NearestLookup(const GIF_ColourTable &table)
        : searcher(table), grid(table), useGrid(grid.usable()), lastKey(noKey), lastEntry(0)
    {
        for (uint32_t &slot : cache)
            slot = 0;
    }

    // The entry for a colour of no negative component.
    uint32_t find(int32_t red, int32_t green, int32_t blue)
    {
        // Components above 255 come down to 255, which changes no answer
        // where the grid may be asked: NEARESTGRID.md, step C. Diffusion's
        // bright areas then take lists instead of the tree.
        if (useGrid) {
            red = red < 255 ? red : 255;
            green = green < 255 ? green : 255;
            blue = blue < 255 ? blue : 255;
        }
        if (!Grid::covers(red, green, blue))
            return searched(red, green, blue);
        // Flat areas repeat one colour.
        const uint32_t key =
            uint32_t(red) | uint32_t(green) << keyBits | uint32_t(blue) << (2 * keyBits);
        if (key == lastKey)
            return lastEntry;
        uint32_t entry;
        if constexpr (cacheFirst) {
            uint32_t &slot = cacheSlot(red, green, blue);
            entry = slot & 0xFFu;
            if (slot >> 8 != byteColour(red, green, blue) || slot == 0) {
                entry = useGrid ? grid.find(red, green, blue) : 0;
                if (entry == 0)
                    entry = searched(red, green, blue);
                slot = byteColour(red, green, blue) << 8 | entry;
            }
        } else {
            entry = useGrid ? grid.find(red, green, blue) : 0;
            if (entry == 0)
                entry = (red | green | blue) < 256 ? cached(red, green, blue)
                                                   : searched(red, green, blue);
        }
        lastKey = key;
        lastEntry = entry;
        return entry;
    }

private:
    typedef GIF_NearestGrid<Layout, scan> Grid;
    static const int keyBits = 9;
    static_assert(Layout::valueBits <= keyBits, "covered colours fit a key");
    static const uint32_t noKey = 0xFFFFFFFFu;
    // Far above the largest difference of a colour up to 511 from a byte
    // colour, so the first entry reached replaces it; the index is never the
    // result.
    static const int32_t startingBestIndex = 1;
    static const int32_t startingBestDiff = 1000000;
    // Direct-mapped on the byte colour; a slot holds the colour in its top 24
    // bits and the entry in the low byte. The search never returns entry 0,
    // so 0 marks an empty slot.
    static const int cacheBits = cacheFirst ? 16 : 12;
    static_assert(!cacheFirst || Layout::valueBits == 8,
                  "a cache asked first holds every covered colour");

    static uint32_t byteColour(int32_t red, int32_t green, int32_t blue)
    {
        return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    }

    uint32_t &cacheSlot(int32_t red, int32_t green, int32_t blue)
    {
        return cache[(byteColour(red, green, blue) * 2654435761u) >> (32 - cacheBits)];
    }

    uint32_t searched(int32_t red, int32_t green, int32_t blue) const
    {
        const int32_t query[3] = {red, green, blue};
        int32_t bestIndex = startingBestIndex;
        int32_t bestDiff = startingBestDiff;
        searcher.search(query, bestIndex, bestDiff, 1);
        return uint32_t(bestIndex);
    }

    uint32_t cached(int32_t red, int32_t green, int32_t blue)
    {
        const uint32_t colour = byteColour(red, green, blue);
        uint32_t &slot = cacheSlot(red, green, blue);
        if (slot >> 8 != colour || slot == 0)
            slot = colour << 8 | searched(red, green, blue);
        return slot & 0xFFu;
    }

    const GIF_NearestSearch searcher;
    Grid grid;
    const bool useGrid;
    uint32_t lastKey;
    uint32_t lastEntry;
    uint32_t cache[1u << cacheBits];
};
