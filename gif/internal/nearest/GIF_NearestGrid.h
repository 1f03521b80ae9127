#pragma once

#include "GIF_ColourTable.h"
#include "nearest/GIF_CandidateList.h"
#include "nearest/GIF_CellStore.h"
#include "nearest/GIF_ListScan.h"
#include "nearest/GIF_TreeOrder.h"

#include <cstdint>

// The result of the tree search, for colours of components below
// 2^valueBits, from short lists of candidate entries per cell of 8 x 8 x 8
// colours instead of a walk through the tree. That the answers are the
// search's, ties included, is argued in NEARESTGRID.md. The scan of a list is
// the widest the machine has; tests choose others.
//
// The layouts' numbers come from the benchmark's 1920 x 1080 workloads; what
// does not fit is answered by the tree, so they bound memory and time, never
// results.
//
// Byte colours, which nearest-colour mapping asks for (4096 regions of 8
// cells). A photo frame reaches about 800 regions: 1024 blocks. Its 4800
// lists take 25 KiB, about 5 bytes each: a pool of 48 KiB leaves room for
// twice that, and 16-bit offsets reach it. Its longest lists hold 11 entries,
// flat colours' 14: 32 slots.
struct GIF_NearestGridBytes {
    static const int valueBits = 8;
    static const uint32_t blockCount = 1024;
    static const uint32_t poolSize = 49152;
    static const int listBits = 5;
    typedef uint16_t Offset;
};

// Diffused colours, whose components carry their pixel's error above 255
// near bright areas; the look-up asks the grid for them as byte colours
// (GIF_NearestLookup). A dithered photo reaches most of the 4096 regions,
// and every region has its block, so that a query finds its cell's list with
// one load fewer on the chain from pixel to pixel (128 KiB of cell offsets);
// 2 MiB of pool is room for the longest list in every cell (the pages no list
// reaches are never touched). Dithered flat colours make lists of up to 45
// entries: 64 slots, and 32-bit offsets.
struct GIF_NearestGridDiffused {
    static const int valueBits = 8;
    static const uint32_t blockCount = 4096;
    static const uint32_t poolSize = 1u << 21;
    static const int listBits = 6;
    typedef uint32_t Offset;
};

template <typename Layout, GIF_ListScan::Scan scan = GIF_ListScan::scan>
class GIF_NearestGrid {
public:
    explicit GIF_NearestGrid(const GIF_ColourTable &of)
        : table(of), candidates(of), lanes(of), allOrdered(true), lastCellKey(noCell),
          lastList(nullptr)
    {
        for (int32_t entry = 1; entry < (1 << of.depth); ++entry)
            allOrdered = allOrdered && GIF_TreeOrder::isOrdered(of, entry);
    }

    // Whether find may be asked at all: false for tables with an entry that
    // is not ordered, which tables of fewer pixels than entries have.
    // NEARESTGRID.md, step O.
    bool usable() const { return allOrdered; }

    // Whether find may be asked for this colour.
    // NEARESTGRID.md, step Q.
    static bool covers(int32_t red, int32_t green, int32_t blue)
    {
        return uint32_t(red | green | blue) < uint32_t(1 << Layout::valueBits);
    }

    // The search's result for the colour (red, green, blue), or 0 when the
    // colour's cell is answered by the tree.
    uint32_t find(int32_t red, int32_t green, int32_t blue)
    {
        const uint8_t *list;
        if constexpr (Store::direct) {
            // Diffused colours leave their cell from one pixel to the next
            // about as often as not, and a list is one load away: no test.
            list = store.listOf(candidates, red, green, blue);
        } else {
            // Neighbouring pixels mostly share a cell: its list again.
            const int cellBits = Store::cellBits;
            const uint32_t cellKey = uint32_t(red >> cellBits) | uint32_t(green >> cellBits) << 8 |
                                     uint32_t(blue >> cellBits) << 16;
            if (cellKey != lastCellKey) {
                lastCellKey = cellKey;
                lastList = store.listOf(candidates, red, green, blue);
            }
            list = lastList;
        }
        if (list == nullptr)
            return 0;
        const int32_t query[3] = {red, green, blue};
        return scan(table, lanes, list, query);
    }

private:
    typedef GIF_CellStore<Layout> Store;
    static const uint32_t noCell = 0xFFFFFFFFu;

    const GIF_ColourTable &table;
    const GIF_CandidateColours candidates;
    const GIF_ListScan::Lanes lanes;
    bool allOrdered;
    Store store;
    uint32_t lastCellKey;
    const uint8_t *lastList;
};
