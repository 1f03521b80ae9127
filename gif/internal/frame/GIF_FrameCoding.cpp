#include "frame/GIF_FrameCoding.h"

#include "GIF_Limits.h"
#include "frame/GIF_CodedArea.h"
#include "frame/GIF_FrameBlock.h"
#include "frame/GIF_FrameScratch.h"
#include "mapping/GIF_ColourMap.h"
#include "palette/GIF_MedianCut.h"
#include "threads/GIF_ThreadPool.h"

#include <cstring>

namespace {

// Ranges of a million pixels fit mapByNearest's 32-bit width at any frame
// size. Each range builds the candidate lists it meets anew, so a range
// below a quarter of that costs more in lists than it saves.
const int64_t largestRange = 1 << 20;
const int64_t smallestRange = 1 << 15;

struct MapRange {
    const uint8_t *previous;
    int32_t tolerance;
    const uint8_t *frame;
    uint8_t *out;
    int64_t begin;
    int64_t end;
    const GIF_ColourTable *table;
    bool mapped;
};

// A range of pixels is a frame of one row to mapByNearest, which works along
// the pixels' linear order, each range with a look-up state of its own.
void mapRange(void *argument)
{
    MapRange &r = *static_cast<MapRange *>(argument);
    r.mapped = true;
    for (int64_t begin = r.begin; begin < r.end && r.mapped; begin += largestRange) {
        const int64_t length = r.end - begin < largestRange ? r.end - begin : largestRange;
        const int64_t at = begin * 4;
        r.mapped =
            mapByNearestWithin(r.previous != nullptr ? r.previous + at : nullptr, r.frame + at,
                               r.out + at, int32_t(length), 1, *r.table, r.tolerance);
    }
}

// False when a range's look-up could not be allocated; `out` is then partly
// mapped.
bool mapByNearestOn(GIF_ThreadPool &pool, const uint8_t *previous, int32_t tolerance,
                    const uint8_t *frame, uint8_t *out, int64_t count, const GIF_ColourTable &table)
{
    const int64_t threads = pool.workerCount();
    const int64_t most = count / smallestRange + 1;
    const int64_t parts = threads < most ? threads : most;
    MapRange ranges[GIF_maxThreads];
    GIF_TaskGroup group(&pool);
    for (int64_t i = 0; i < parts; ++i) {
        ranges[i] = {previous, tolerance, frame, out, count * i / parts, count * (i + 1) / parts,
                     &table,   false};
        group.run(mapRange, &ranges[i]);
    }
    group.wait();
    bool mapped = true;
    for (int64_t i = 0; i < parts; ++i)
        mapped = mapped && ranges[i].mapped;
    return mapped;
}

template <typename Target>
bool writeBlockTo(Target *target, const uint8_t *mapped, int32_t width, int32_t height,
                  int32_t delay, const GIF_ColourTable &table, bool crop, GIF_CodeTree &tree)
{
    const GIF_CodedArea area =
        crop ? GIF_CodedArea::of(mapped, width, height) : GIF_CodedArea{0, 0, width, height};
    return writeFrameBlock(target, mapped, width, area.left, area.top, area.width, area.height,
                           delay, table, tree);
}

}  // namespace

// A few more levels than log2 of the threads, since the cut's halves are
// uneven on its leftmost path.
int GIF_FrameCoding::forkLevelsFor(int threads)
{
    int levels = 1;
    while ((1 << levels) < threads)
        ++levels;
    return levels + 1;
}

bool GIF_FrameCoding::mapFrame(GIF_ThreadPool *pool, uint8_t *copy, const uint8_t *previous,
                               const uint8_t *rgba, uint8_t *out, int32_t width, int32_t height,
                               const Options &options, GIF_ColourTable &table,
                               const GIF_FrameProgress *ahead, GIF_FrameProgress *own)
{
    const bool diffusion = options.diffusion;
    // Diffusion's palettes never see the previous frame.
    buildColourTableOn(pool, pool != nullptr ? forkLevelsFor(pool->workerCount()) : 0, copy,
                       diffusion ? nullptr : previous, options.tolerance, rgba, width, height,
                       options.depth, diffusion, table);
    return mapPixels(pool, copy, previous, rgba, out, width, height, options, table, ahead, own);
}

bool GIF_FrameCoding::mapPixels(GIF_ThreadPool *pool, uint8_t *copy, const uint8_t *previous,
                                const uint8_t *rgba, uint8_t *out, int32_t width, int32_t height,
                                const Options &options, const GIF_ColourTable &table,
                                const GIF_FrameProgress *ahead, GIF_FrameProgress *own)
{
    if (options.diffusion)
        return mapWithDiffusionPaced(previous, rgba, out, width, height, table, options.tolerance,
                                     ahead, own, options.alpha);
    if (pool == nullptr)
        return mapByNearestWithin(previous, rgba, out, width, height, table, options.tolerance);
    // Into the previous frame, the ranges map into the copy, free again, so
    // that a range that fails leaves the previous frame as it was.
    const int64_t count = int64_t(width) * int64_t(height);
    uint8_t *into = out == previous ? copy : out;
    const bool mapped =
        mapByNearestOn(*pool, previous, options.tolerance, rgba, into, count, table);
    if (mapped && into != out)
        std::memcpy(out, into, size_t(count) * 4);
    return mapped;
}

bool GIF_FrameCoding::mapFrame(GIF_ThreadPool *pool, GIF_FrameScratch &scratch,
                               const uint8_t *previous, const uint8_t *rgba, uint8_t *out,
                               int32_t width, int32_t height, const Options &options,
                               GIF_ColourTable &table)
{
    uint8_t *copy = scratch.pixelsFor(int64_t(width) * int64_t(height));
    return copy != nullptr &&
           mapFrame(pool, copy, previous, rgba, out, width, height, options, table);
}

bool GIF_FrameCoding::writeBlock(std::FILE *file, const uint8_t *mapped, int32_t width,
                                 int32_t height, int32_t delay, const GIF_ColourTable &table,
                                 bool crop, GIF_CodeTree &tree)
{
    return writeBlockTo(file, mapped, width, height, delay, table, crop, tree);
}

bool GIF_FrameCoding::writeBlock(GIF_ByteBuffer *buffer, const uint8_t *mapped, int32_t width,
                                 int32_t height, int32_t delay, const GIF_ColourTable &table,
                                 bool crop, GIF_CodeTree &tree)
{
    return writeBlockTo(buffer, mapped, width, height, delay, table, crop, tree);
}
