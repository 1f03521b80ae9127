#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;
class GIF_CodeTree;
class GIF_FrameProgress;
class GIF_ThreadPool;

// The forms of the stages that the threaded writer uses. Each gives exactly
// the result of its plain form.

// buildColourTable with the scratch copy in `scratch` (width x height x 4
// bytes, the caller's) instead of memory of its own, so it cannot fail. With
// a pool, the median cut hands the right half of each split to the pool down
// to `forkLevels` levels below the root: the halves touch disjoint pixels,
// entries and nodes.
// Pixels within `tolerance` of `previous` on each channel stay out of the cut.
void buildColourTableOn(GIF_ThreadPool *pool, int forkLevels, uint8_t *scratch,
                        const uint8_t *previous, int32_t tolerance,
                        const uint8_t *frame,
                        int32_t width, int32_t height, int32_t depth,
                        bool forDiffusion, GIF_ColourTable &table);

// mapWithDiffusionWithin of a frame whose `previous` is being mapped at the
// same time: pixel p of `previous` is read only once `ahead` (none when
// `previous` is complete) has passed it, and `own` (or none) counts this
// frame's mapped pixels. `out` must not be `previous` then.
bool mapWithDiffusionPaced(const uint8_t *previous, const uint8_t *frame,
                           uint8_t *out, int32_t width, int32_t height,
                           const GIF_ColourTable &table, int32_t tolerance,
                           const GIF_FrameProgress *ahead,
                           GIF_FrameProgress *own);

// writeImageData and writeFrameBlock with the caller's code tree, which is
// taken at the first call that needs it; into a buffer they are false also
// when the buffer is too small. writeImageData reads rows `stride` pixels
// apart from `mapped`, the rectangle's first pixel; writeFrameBlock reads
// the rectangle at left, top of a mapped canvas `stride` pixels wide.
bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t stride,
                    int32_t width, int32_t height, int32_t depth,
                    GIF_CodeTree &tree);
bool writeImageData(GIF_ByteBuffer *buffer, const uint8_t *mapped,
                    int32_t stride, int32_t width, int32_t height,
                    int32_t depth, GIF_CodeTree &tree);
bool writeFrameBlock(std::FILE *file, const uint8_t *canvas, int32_t stride,
                     int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t delay, const GIF_ColourTable &table,
                     GIF_CodeTree &tree);
bool writeFrameBlock(GIF_ByteBuffer *buffer, const uint8_t *canvas,
                     int32_t stride, int32_t left, int32_t top, int32_t width,
                     int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree);
