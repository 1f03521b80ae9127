#pragma once

#include "nearest/GIF_CandidateList.h"
#include "nearest/GIF_ListScan.h"

#include <cstdint>

// Where the candidate grid keeps its lists: cells of 8 x 8 x 8 colours, in
// blocks of 2 x 2 x 2 cells that are handed out to the regions of 16 x 16 x 16
// colours in the order queries first fall into them, and one pool of list
// bytes. Lists are made on first use, so a frame pays only for the cells its
// colours reach; a cell that finds no block or no room, or whose list would be
// too long, is marked and answered by the tree.
//
// A block's region gets a list of its own when the block is handed out, and
// the cells' lists are built from it instead of the whole table: a region's
// list is a few dozen entries of 256, and its cells are tested against those
// alone. A region whose list finds no room leaves its cells to be built from
// the table.
//
// A layout says how much of this there is:
// - valueBits: components 0 .. 2^valueBits - 1 have cells;
// - blockCount: blocks of cells for as many regions; one for every region
//   makes the store direct (below);
// - poolSize: bytes of lists, one count byte and up to 2^listBits slots each;
// - listBits: the longest list, in slots; a longer one costs more than the
//   tree search it replaces;
// - Offset: a list's place in the pool, with two values above it kept free
//   for the cell's marks.
template <typename Layout>
class GIF_CellStore {
public:
    static const int cellBits = 3;
    static const int32_t cellSide = 1 << cellBits;
    static const int32_t largestList = 1 << Layout::listBits;
    // With a block for every region, region r has block r: a query costs one
    // load fewer, and the cells are marked unbuilt up front instead of when a
    // block is handed out.
    static const bool direct = Layout::blockCount == 1u << (3 * (Layout::valueBits - cellBits - 1));

    GIF_CellStore() : blocksUsed(0), poolUsed(0)
    {
        if constexpr (direct) {
            for (Offset &cell : cells)
                cell = Offset(unbuilt);
            for (Offset &list : regionLists)
                list = Offset(unbuilt);
        } else {
            for (uint16_t &region : regions)
                region = regionUnbuilt;
        }
    }

    // The list of the cell holding the colour (each component below
    // 2^valueBits), built from `colours` on first use; none when the cell is
    // answered by the tree.
    const uint8_t *listOf(const GIF_CandidateColours &colours, int32_t red, int32_t green,
                          int32_t blue)
    {
        const uint32_t region = regionOf(red, green, blue);
        if constexpr (direct)
            return directListOf(colours, region, red, green, blue);
        uint32_t block = regions[region];
        if (block == regionUnbuilt) {
            const int32_t low[3] = {red & ~(regionSide - 1), green & ~(regionSide - 1),
                                    blue & ~(regionSide - 1)};
            block = newBlock(colours, low);
            regions[region] = uint16_t(block);
        }
        if (block == regionOverflow)
            return nullptr;
        const uint32_t cell = cellOf(block, red, green, blue);
        uint32_t offset = cells[cell];
        if (offset == unbuilt) {
            const int32_t low[3] = {red & ~(cellSide - 1), green & ~(cellSide - 1),
                                    blue & ~(cellSide - 1)};
            offset = store(colours, regionLists[block], low);
            cells[cell] = Offset(offset);
        }
        return offset == overflow ? nullptr : pool + offset;
    }

private:
    typedef typename Layout::Offset Offset;
    static const int regionBits = cellBits + 1;
    static const int32_t regionSide = 1 << regionBits;
    static const int axisBits = Layout::valueBits - regionBits;
    static const uint32_t regionCount = 1u << (3 * axisBits);
    static const uint32_t blockCount = Layout::blockCount;
    static_assert(Layout::blockCount <= regionCount, "no more blocks than regions");
    static const uint32_t poolSize = Layout::poolSize;
    static const uint32_t unbuilt = Offset(~Offset(0));
    static const uint32_t overflow = unbuilt - 1;
    static_assert(poolSize <= overflow, "offsets stay below the marks");
    static const uint16_t regionUnbuilt = 0xFFFFu;
    static const uint16_t regionOverflow = 0xFFFEu;
    static_assert(blockCount < regionOverflow, "block numbers fit a region");
    static_assert(largestList <= GIF_ListScan::slotMask,
                  "slot counts leave the count byte's flag free");
    static_assert(largestList % 4 == 0, "padding never makes a list too long");
    // A region's list longer than this saves its cells too little to pay
    // for itself, and costs the more the longer it gets.
    static const int32_t largestRegionList = 2 * largestList;
    static_assert(largestRegionList < 256, "region lists fit their count byte");

    static uint32_t regionOf(int32_t red, int32_t green, int32_t blue)
    {
        return uint32_t(red >> regionBits) | uint32_t(green >> regionBits) << axisBits |
               uint32_t(blue >> regionBits) << (2 * axisBits);
    }

    static uint32_t cellOf(uint32_t block, int32_t red, int32_t green, int32_t blue)
    {
        return block * 8 + (uint32_t(red >> cellBits) & 1u) +
               (uint32_t(green >> cellBits) & 1u) * 2 + (uint32_t(blue >> cellBits) & 1u) * 4;
    }

    const uint8_t *directListOf(const GIF_CandidateColours &colours, uint32_t region, int32_t red,
                                int32_t green, int32_t blue)
    {
        const uint32_t cell = cellOf(region, red, green, blue);
        uint32_t offset = cells[cell];
        if (offset == unbuilt) {
            if (regionLists[region] == unbuilt) {
                const int32_t low[3] = {red & ~(regionSide - 1), green & ~(regionSide - 1),
                                        blue & ~(regionSide - 1)};
                regionLists[region] = Offset(regionList(colours, low));
            }
            const int32_t low[3] = {red & ~(cellSide - 1), green & ~(cellSide - 1),
                                    blue & ~(cellSide - 1)};
            offset = store(colours, regionLists[region], low);
            cells[cell] = Offset(offset);
        }
        return offset == overflow ? nullptr : pool + offset;
    }

    // The list of the region with corner `low`: a count byte and the
    // entries, unpadded, or overflow.
    uint32_t regionList(const GIF_CandidateColours &colours, const int32_t low[3])
    {
        GIF_CandidateList list;
        if (!buildRegionList(colours, low, regionSide, largestRegionList, list) ||
            poolUsed + 1 + uint32_t(list.count) > poolSize)
            return overflow;
        const uint32_t offset = poolUsed;
        pool[poolUsed++] = uint8_t(list.count);
        for (int32_t i = 0; i < list.count; ++i)
            pool[poolUsed++] = list.entries[i];
        return offset;
    }

    // A block for the region with corner `low`, and the region's list: a
    // count byte and the entries, unpadded, or overflow.
    uint32_t newBlock(const GIF_CandidateColours &colours, const int32_t low[3])
    {
        if (blocksUsed == blockCount)
            return regionOverflow;
        for (uint32_t cell = blocksUsed * 8; cell < blocksUsed * 8 + 8; ++cell)
            cells[cell] = Offset(unbuilt);
        regionLists[blocksUsed] = Offset(regionList(colours, low));
        return blocksUsed++;
    }

    // The list's offset in the pool, or overflow. A pool without room for
    // the longest list takes no more lists, so such cells are not built.
    uint32_t store(const GIF_CandidateColours &colours, uint32_t regionList, const int32_t low[3])
    {
        if (poolUsed + 1 + largestList > poolSize)
            return overflow;
        GIF_CandidateList list;
        const bool built =
            regionList == overflow
                ? buildCandidateList(colours, low, cellSide, largestList, list)
                : buildCandidateListWithin(colours, pool + regionList + 1, pool[regionList], low,
                                           cellSide, largestList, list);
        if (!built)
            return overflow;
        const int32_t padded = (list.count + 3) & ~3;
        const uint32_t offset = poolUsed;
        pool[poolUsed++] =
            uint8_t(padded | (list.inVisitingOrder ? GIF_ListScan::inVisitingOrder : 0));
        for (int32_t i = 0; i < padded; ++i)
            pool[poolUsed++] = i < list.count ? list.entries[i] : 0;
        return offset;
    }

    uint16_t regions[direct ? 1 : regionCount];
    uint32_t blocksUsed;
    Offset cells[8 * blockCount];
    Offset regionLists[blockCount];
    uint32_t poolUsed;
    uint8_t pool[poolSize];
};
