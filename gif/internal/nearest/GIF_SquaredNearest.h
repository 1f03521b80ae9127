#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <memory>

// The preview method's nearest colour: the entry of least
// GIF_ColourDistance, exactly as a scan of every entry finds it.
//
// The colour cube is cut into cells. The first query in a cell lists the
// entries that can be nearest anywhere in it: every entry whose least
// distance to the cell is at most the smallest greatest distance of any
// entry to the cell (that entry is within it of every query there, so an
// entry further away everywhere can never win, nor tie). The list is sorted
// by that least distance, and a query stops at the first entry whose least
// distance exceeds the best so far. The cells of `fineSide` values a channel
// that queries use are listed from the list of the coarse cell around them,
// which holds every entry that can win in any of them, so that a listing
// measures tens of entries, not the whole table. Only the cells a frame's
// colours fall in are ever listed, so reset() stays cheap. A cache of 2^14
// colours answers repeats, which photographs are full of (nine in ten of a
// 640 x 360 photograph's pixels).
//
// One object per thread: find() fills the lists and the cache as it goes.
// Copies start with nothing listed.
class GIF_SquaredNearest {
public:
    GIF_SquaredNearest();
    ~GIF_SquaredNearest();
    GIF_SquaredNearest(const GIF_SquaredNearest &other);
    GIF_SquaredNearest &operator=(const GIF_SquaredNearest &other);

    // Prepares the search of entries 1 .. entries - 1 of `table` (entries 2
    // to 256). False when the lists' memory cannot be had; find() then scans
    // every entry, with the same answers.
    bool reset(const GIF_ColourTable &table, int32_t entries);

    // The entry (never 0) of least GIF_ColourDistance to red, green, blue
    // (each 0 .. 255), the lowest index on ties; `distance` gets that
    // distance.
    int32_t find(int32_t red, int32_t green, int32_t blue, int32_t &distance)
    {
        const int32_t colour = (red << 16) | (green << 8) | blue;
        if (!cache)
            return search(red, green, blue, distance);
        Remembered &slot = cache[(uint32_t(colour) * 0x9E3779B1u) >> (32 - cacheBits)];
        if (slot.colour == colour) {
            distance = slot.distance;
            return slot.entry;
        }
        return remember(slot, colour, distance);
    }

    static const int32_t coarseSide = 16;
    static const int32_t fineSide = 8;

private:
    struct Candidate {
        int32_t least;  // distance from the cell to the entry
        uint8_t colour[3];
        uint8_t entry;
    };
    struct Listed {
        uint32_t generation;  // the reset the list was made after
        uint32_t first;
        uint32_t length;
    };
    struct Remembered {
        int32_t colour;  // red << 16 | green << 8 | blue; -1: none
        int32_t entry;
        int32_t distance;
    };

    bool allocate();
    int32_t scanAll(int32_t red, int32_t green, int32_t blue, int32_t &distance) const;
    const Listed *listOf(Listed *cells, int32_t cell, int32_t side, int32_t perChannel,
                         const Candidate *from, uint32_t count);
    int32_t search(int32_t red, int32_t green, int32_t blue, int32_t &distance);
    int32_t remember(Remembered &slot, int32_t colour, int32_t &distance);

    static const int32_t coarsePerChannel = 256 / coarseSide;
    static const int32_t finePerChannel = 256 / fineSide;
    // Room for this many listed entries in all: every cell of the cube
    // listed, as noise needs, takes about 105 000 for 255 entries spread over
    // it. Cells beyond the room are searched by the full scan.
    static const uint32_t poolSize = 1u << 18;
    static const int32_t cacheBits = 14;

    uint32_t size = 0;  // entries searched, 1 .. 255
    Candidate everything[255];
    uint32_t generation = 0;
    uint32_t used = 0;
    std::unique_ptr<Listed[]> coarse;
    std::unique_ptr<Listed[]> fine;
    std::unique_ptr<Candidate[]> pool;
    std::unique_ptr<Remembered[]> cache;
};
