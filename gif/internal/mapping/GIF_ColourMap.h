#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>

class GIF_FrameProgress;

// Search of the table's k-d tree from `node` (1 from every caller, at most
// 2^(depth+1) - 1): updates bestIndex / bestDiff with the entry of least sum
// of absolute differences found, first found winning ties, skipping a subtree
// whenever the distance to a split value is no smaller than bestDiff.
// Components may exceed 255 in diffusion mode. Entry 0 is never a result.
// Every splitChannel must be 0, 1 or 2.
void findNearestColour(const GIF_ColourTable &table, int32_t queryRed, int32_t queryGreen,
                       int32_t queryBlue, int32_t &bestIndex, int32_t &bestDiff, int32_t node);

// Maps an RGBA frame into `out` (a mapped frame: bytes 0-2 the colour shown,
// byte 3 the index) with the nearest entry of `table`, which must have been
// built for this frame. A pixel equal to `previous` (bytes 0-2; null for none)
// becomes index 0 and keeps the previous colour. `out` may be `previous`, not
// `frame`. Returns false, leaving `out` untouched, when the look-up's memory
// (about 100 KiB, kept off the caller's stack) cannot be allocated; true
// otherwise. All buffers stay the caller's.
bool mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                  int32_t height, const GIF_ColourTable &table);

// As mapByNearest, with a pixel kept (index 0, the previous colour) when each
// of its red, green and blue differs from `previous` by at most `tolerance`
// (0 to 255; 0 is mapByNearest's exact test).
bool mapByNearestWithin(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                        int32_t height, const GIF_ColourTable &table, int32_t tolerance);

// As mapByNearest, with Floyd-Steinberg error diffusion in 8-bit fixed point
// along the pixels' linear order; a frame one pixel wide passes no weight-3
// share. `out` may be `previous`, not `frame`. Returns false, leaving `out`
// untouched, when the work buffer cannot be allocated; true otherwise.
bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                      int32_t height, const GIF_ColourTable &table);

// As mapWithDiffusion, with a pixel kept when each of its diffused, rounded
// red, green and blue differs from `previous` by at most `tolerance`; a kept
// pixel shows the previous colour and passes no error on.
bool mapWithDiffusionWithin(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                            int32_t width, int32_t height, const GIF_ColourTable &table,
                            int32_t tolerance);

// mapWithDiffusionWithin of a frame whose `previous` is being mapped at the
// same time: pixel p of `previous` is read only once `ahead` (none when
// `previous` is complete) has passed it, and `own` (or none) counts this
// frame's mapped pixels. `out` must not be `previous` then. With
// `skipTransparent` a pixel of alpha (byte 3) below 128 is treated as a
// kept pixel that shows black: index 0, no error passed on.
bool mapWithDiffusionPaced(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                           int32_t width, int32_t height, const GIF_ColourTable &table,
                           int32_t tolerance, const GIF_FrameProgress *ahead,
                           GIF_FrameProgress *own, bool skipTransparent = false);
