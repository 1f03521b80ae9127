#pragma once

#include <cstdint>

// The encoder in its plain form: every step exactly as the algorithm reads,
// with no shortcut of any kind. It is the yardstick that the equivalence
// tests and the benchmark hold the real encoder against, so it trades all
// speed for being obviously right. Same names, same layout, own namespace.
namespace reference {

struct GIF_ColourTable {
    int32_t depth;
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t splitChannel[256];
    uint8_t splitValue[256];
};

// Clears the whole table, then cuts the frame's pixels (only those differing
// from `previous` when it is given). Returns false only when the scratch copy
// cannot be allocated.
bool buildColourTable(const uint8_t *previous, const uint8_t *frame, int32_t width, int32_t height,
                      int32_t depth, bool forDiffusion, GIF_ColourTable &table);

int64_t keepChangedPixels(const uint8_t *previous, uint8_t *pixels, int64_t count);

void splitColourRange(uint8_t *pixels, int64_t count, int32_t first, int32_t last, int32_t split,
                      int32_t step, int32_t node, bool forDiffusion, GIF_ColourTable &table);

void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel, int64_t needed);

int64_t partitionByChannel(uint8_t *pixels, int64_t left, int64_t right, int channel,
                           int64_t pivotIndex);

// Byte by byte, so that a pixel exchanged with itself plainly stays as it is.
void exchangePixels(uint8_t *pixels, int64_t indexA, int64_t indexB);

}  // namespace reference
