#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <memory>

// The preview method's nearest colour: the entry of least
// GIF_ColourDistance, exactly as a scan of every entry finds it.
//
// The colour cube is cut into cells of `cellSide` values a channel. The
// first query in a cell lists the entries that can be nearest anywhere in
// it: every entry whose least distance to the cell is at most the smallest
// greatest distance of any entry to the cell (that entry is within it of
// every query there, so an entry further away everywhere can never win, nor
// tie). The list is kept sorted by that least distance, and a query stops at
// the first entry whose least distance exceeds the best so far. Only the cells
// a frame's colours fall in are ever listed, so reset() stays cheap.
//
// One object per thread: find() fills the cells' lists as it goes. Copies
// start with no list built.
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
    int32_t find(int32_t red, int32_t green, int32_t blue, int32_t &distance);

    static const int32_t cellSide = 16;

private:
    struct Candidate {
        int32_t least;  // distance from the cell to the entry
        uint8_t colour[3];
        uint8_t entry;
    };

    bool allocatePool();
    int32_t scanAll(const int32_t colour[3], int32_t &distance) const;
    bool list(int32_t cell);

    static const int32_t cellsPerChannel = 256 / cellSide;
    static const int32_t cellCount = cellsPerChannel * cellsPerChannel * cellsPerChannel;
    // Room for this many listed entries in all, a few times what a photograph
    // needs; cells beyond it are searched by the full scan.
    static const int32_t poolSize = 1 << 17;

    int32_t size = 0;  // entries searched, 1 .. 255
    int32_t colours[3][255];
    uint32_t generation = 0;
    uint32_t listedIn[cellCount];  // the generation a cell's list was built in
    uint32_t first[cellCount];
    uint16_t length[cellCount];
    int32_t used = 0;
    std::unique_ptr<Candidate[]> pool;
    int32_t lastKey = -1;
    int32_t lastEntry = 1;
    int32_t lastDistance = 0;
};
