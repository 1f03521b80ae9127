#pragma once

#include <cstdint>

// One frame's colour table and the k-d tree over it, built by median cut.
//
// The tree is implicit: node 1 is the root, node n has children 2n and 2n + 1,
// nodes 1 .. 2^depth - 1 are inner nodes, node 2^depth + i is the leaf of
// entry i. Entry 0 is the transparent entry: always black, never a search
// result. Only entries and nodes below 2^depth are meaningful.
struct GIF_ColourTable {
    int32_t depth;  // bits per index, 1 to 8
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t splitChannel[256];  // per inner node: 0 red, 1 green, 2 blue
    uint8_t splitValue[256];    // per inner node: value dividing its subtrees
};

// Builds `table` for one RGBA frame of width x height pixels (only bytes 0-2
// of each pixel are read). With `previous` (a mapped frame of the same size)
// only the pixels whose colour differs from it enter the cut. With
// `forDiffusion`, entry 1 takes the per-channel minimum and the last entry the
// per-channel maximum of their pixels instead of the rounded mean.
// The whole table is cleared first, so entries and nodes that no pixel sets
// are black / channel 0, value 0.
// Returns false, with the table cleared, when the scratch copy cannot be
// allocated. The frame is never modified.
bool buildColourTable(const uint8_t *previous, const uint8_t *frame, int32_t width, int32_t height,
                      int32_t depth, bool forDiffusion, GIF_ColourTable &table);
