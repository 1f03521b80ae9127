#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>

class GIF_ThreadPool;

// buildColourTable with the scratch copy in `scratch` (width x height x 4
// bytes, the caller's) instead of memory of its own, so it cannot fail. With
// a pool, the median cut hands the right half of each split to the pool down
// to `forkLevels` levels below the root: the halves touch disjoint pixels,
// entries and nodes. Pixels within `tolerance` of `previous` on each channel
// stay out of the cut. Gives exactly the table of buildColourTable.
void buildColourTableOn(GIF_ThreadPool *pool, int forkLevels, uint8_t *scratch,
                        const uint8_t *previous, int32_t tolerance, const uint8_t *frame,
                        int32_t width, int32_t height, int32_t depth, bool forDiffusion,
                        GIF_ColourTable &table);

// The cut of buildColourTableOn over pixels[0, count) (bytes 0-2 read,
// reordered in place), which a caller has chosen for itself.
void buildColourTableOfCopy(GIF_ThreadPool *pool, int forkLevels, uint8_t *pixels, int64_t count,
                            int32_t depth, bool forDiffusion, GIF_ColourTable &table);

// The steps of buildColourTable, for its tests.

// Copies the pixels of `frame` of which one of bytes 0-2 differs from the
// same pixel of `previous` by more than `tolerance` to the front of `copy`,
// in order; returns how many there are. Byte 3 of each copied pixel is the
// frame's. `copy` has room for `count` pixels.
int64_t copyChangedPixels(const uint8_t *previous, const uint8_t *frame, uint8_t *copy,
                          int64_t count, int32_t tolerance = 0);

// Median cut of one tree node over pixels[0, count) for the entry range
// [first, last); see buildColourTable.
void splitColourRange(uint8_t *pixels, int64_t count, int32_t first, int32_t last, int32_t split,
                      int32_t step, int32_t node, bool forDiffusion, GIF_ColourTable &table);

// Reorders pixels[left, right) so that position `needed` holds the value a
// sort on `channel` would put there, smaller-or-equal before, greater-or-equal
// after. Iterative: stack use does not grow with the number of pixels.
void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel, int64_t needed);

// One partition pass around the pixel at `pivotIndex`, placing values equal
// to the pivot alternately above and below it; returns the pivot's position.
int64_t partitionByChannel(uint8_t *pixels, int64_t left, int64_t right, int channel,
                           int64_t pivotIndex);
