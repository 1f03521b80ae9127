#ifndef GIF_COLOURTABLE_H
#define GIF_COLOURTABLE_H

#include <cstdint>

// One frame's colour table and the k-d tree over it, built by median cut.
//
// The tree is implicit: node 1 is the root, node n has children 2n and 2n + 1,
// nodes 1 .. 2^depth - 1 are inner nodes, node 2^depth + i is the leaf of
// entry i. Entry 0 is the transparent entry: always black, never a search
// result. Only entries and nodes below 2^depth are meaningful.
struct GIF_ColourTable
{
    int32_t depth;              // bits per index, 1 to 8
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
bool buildColourTable(const uint8_t *previous, const uint8_t *frame,
                      int32_t width, int32_t height, int32_t depth,
                      bool forDiffusion, GIF_ColourTable &table);

// Packs the pixels whose bytes 0-2 differ from the same pixel of `previous`
// at the front of `pixels`, in order; returns how many there are.
int64_t keepChangedPixels(const uint8_t *previous, uint8_t *pixels,
                          int64_t count);

// Median cut of one tree node over pixels[0, count) for the entry range
// [first, last); see buildColourTable.
void splitColourRange(uint8_t *pixels, int64_t count, int32_t first,
                      int32_t last, int32_t split, int32_t step, int32_t node,
                      bool forDiffusion, GIF_ColourTable &table);

// Reorders pixels[left, right) so that position `needed` holds the value a
// sort on `channel` would put there, smaller-or-equal before, greater-or-equal
// after. Iterative: stack use does not grow with the number of pixels.
void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel,
                  int64_t needed);

// One partition pass around the pixel at `pivotIndex`, placing values equal
// to the pivot alternately above and below it; returns the pivot's position.
int64_t partitionByChannel(uint8_t *pixels, int64_t left, int64_t right,
                           int channel, int64_t pivotIndex);

// Swaps all four bytes of two pixels.
void exchangePixels(uint8_t *pixels, int64_t indexA, int64_t indexB);

#endif
