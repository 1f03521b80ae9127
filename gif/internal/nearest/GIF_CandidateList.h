#pragma once

#include "GIF_ColourTable.h"
#include "format/GIF_Format.h"

#include <cstdint>

// The entries that can be nearest somewhere in a cube of query colours, the
// cell [low, low + side - 1] on every channel. Why the list is complete and
// when its order settles ties is argued in NEARESTGRID.md.

// What the builder needs of a table, prepared once for all its cells.
struct GIF_CandidateColours {
    explicit GIF_CandidateColours(const GIF_ColourTable &of);

    const GIF_ColourTable &table;
    // The colours of all 256 slots, entry 0 and the slots from 2^depth on
    // set to `padding`, so that the bound pass runs over every slot without
    // a test and those slots never enter a list.
    // NEARESTGRID.md, step P.
    static const int16_t padding = 1 << 12;
    int16_t colours[3][GIF_Format::indexCount];
};

struct GIF_CandidateList {
    int32_t count;
    // Every query of the cell meets the entries in list order, so the first
    // entry of least difference is the search's result.
    // NEARESTGRID.md, step S.
    bool inVisitingOrder;
    uint8_t entries[GIF_Format::indexCount];
};

// Fills `list` for the cell with corner `low` and side `side` (components 0
// to 1023). Returns false, with `list` unfinished, as soon as it holds more
// than `largest` entries; true otherwise. Depends on its arguments alone.
bool buildCandidateList(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                        int32_t largest, GIF_CandidateList &list);

// The entries of buildCandidateList for a region whose cells' lists are built
// from them, in no particular order (inVisitingOrder false): only the cells'
// lists need step S.
bool buildRegionList(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                     int32_t largest, GIF_CandidateList &list);

// A list as buildCandidateList makes it, for a cell inside a region whose
// list is among[0, amongCount): only those entries are considered, so its
// cost follows the region's few entries instead of the table's 256 slots.
// It holds at least the entries that buildCandidateList lists, and may hold
// more.
// NEARESTGRID.md, step H.
bool buildCandidateListWithin(const GIF_CandidateColours &colours, const uint8_t *among,
                              int32_t amongCount, const int32_t low[3], int32_t side,
                              int32_t largest, GIF_CandidateList &list);
