#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;
class GIF_CodeTree;
class GIF_FrameProgress;
class GIF_FrameScratch;
class GIF_ThreadPool;

// One frame's path from RGBA pixels to its frame block, in two steps: the
// colour table and the mapping (mapFrame), then the block of the mapped
// frame (writeBlock). The writer, the frame encoder and the frame pipeline
// each take every frame through these two, so a frame comes out the same
// bytes whichever of them codes it, on however many threads.
namespace GIF_FrameCoding {

// How the frames of a file are coded, the same for all of them.
struct Options {
    int32_t depth;
    bool diffusion;
    int32_t tolerance;  // of the unchanged-pixel test, 0 for exact
    bool crop;          // blocks cover only the coded area
    // Pixels of alpha below 128 are transparent over a cleared canvas
    // (GIF_AlphaFrames codes the frames then).
    bool alpha;
};

// Builds the frame's colour table and maps `rgba` into `out` against
// `previous`, the mapped frame before it (none for a file's first frame);
// `out` may be `previous`. `copy` (width x height x 4 bytes) takes the
// palette's scratch copy. With a pool the palette cut and the nearest-colour
// mapping are spread over it; diffusion maps on the calling thread, behind
// `ahead` and counting into `own` as mapWithDiffusionPaced does. False when
// the mapping's memory could not be allocated; `out` is then as it was if
// it is `previous`.
bool mapFrame(GIF_ThreadPool *pool, uint8_t *copy, const uint8_t *previous, const uint8_t *rgba,
              uint8_t *out, int32_t width, int32_t height, const Options &options,
              GIF_ColourTable &table, const GIF_FrameProgress *ahead = nullptr,
              GIF_FrameProgress *own = nullptr);

// The mapping step of mapFrame, with a table already built for the frame.
bool mapPixels(GIF_ThreadPool *pool, uint8_t *copy, const uint8_t *previous, const uint8_t *rgba,
               uint8_t *out, int32_t width, int32_t height, const Options &options,
               const GIF_ColourTable &table, const GIF_FrameProgress *ahead = nullptr,
               GIF_FrameProgress *own = nullptr);

// Levels of the median cut that hand a half to a pool of this many workers.
int forkLevelsFor(int threads);

// mapFrame on one canvas after another, with the palette's copy taken from
// `scratch`: also false when that copy cannot be had.
bool mapFrame(GIF_ThreadPool *pool, GIF_FrameScratch &scratch, const uint8_t *previous,
              const uint8_t *rgba, uint8_t *out, int32_t width, int32_t height,
              const Options &options, GIF_ColourTable &table);

// The frame block of a mapped canvas: the whole canvas, or only the coded
// area when cropping; false as writeFrameBlock.
bool writeBlock(std::FILE *file, const uint8_t *mapped, int32_t width, int32_t height,
                int32_t delay, const GIF_ColourTable &table, bool crop, GIF_CodeTree &tree);
bool writeBlock(GIF_ByteBuffer *buffer, const uint8_t *mapped, int32_t width, int32_t height,
                int32_t delay, const GIF_ColourTable &table, bool crop, GIF_CodeTree &tree);

}  // namespace GIF_FrameCoding
