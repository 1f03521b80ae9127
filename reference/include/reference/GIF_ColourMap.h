#pragma once

#include "reference/GIF_ColourTable.h"

#include <cstdint>

namespace reference {

// A fresh tree search from `node` for every call; nothing is remembered.
void findNearestColour(const GIF_ColourTable &table, int32_t queryRed, int32_t queryGreen,
                       int32_t queryBlue, int32_t &bestIndex, int32_t &bestDiff, int32_t node);

void mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                  int32_t height, const GIF_ColourTable &table);

// A frame one pixel wide drops the weight-3 share, whose target would be the
// pixel itself. Returns false only when the work buffer cannot be allocated.
bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                      int32_t height, const GIF_ColourTable &table);

}  // namespace reference
