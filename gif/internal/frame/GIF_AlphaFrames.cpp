#include "frame/GIF_AlphaFrames.h"

#include "base/GIF_Pixel.h"
#include "frame/GIF_FrameScratch.h"
#include "mapping/GIF_ColourMap.h"
#include "palette/GIF_MedianCut.h"
#include "threads/GIF_ThreadPool.h"

#include <cstdlib>
#include <cstring>

namespace {

// Alpha bytes below this are transparent: alpha below one half.
const uint32_t opaqueAlpha = 128;

inline bool transparent(uint32_t pixel) { return pixel >> 24 < opaqueAlpha; }

// What mapByNearest's look-up answers for the colour.
uint32_t nearestWord(const GIF_ColourTable &table, uint32_t colour)
{
    int32_t index = 1;
    int32_t diff = 1000000;
    findNearestColour(table, int32_t(colour & 0xFFu), int32_t((colour >> 8) & 0xFFu),
                      int32_t((colour >> 16) & 0xFFu), index, diff, 1);
    return uint32_t(table.red[index]) | uint32_t(table.green[index]) << 8 |
           uint32_t(table.blue[index]) << 16 | uint32_t(index) << 24;
}

}  // namespace

GIF_AlphaFrames::~GIF_AlphaFrames() { std::free(clear); }

bool GIF_AlphaFrames::start(int32_t width, int32_t height)
{
    const size_t count = size_t(width) * size_t(height);
    std::free(clear);
    clear = count > 0 ? static_cast<uint8_t *>(std::malloc(count)) : nullptr;
    if (count > 0 && clear == nullptr)
        return false;
    if (clear != nullptr)
        std::memset(clear, 1, count);
    canvasWidth = width;
    canvasHeight = height;
    cleared = true;
    held = false;
    return true;
}

GIF_AlphaFrames::HeldBlock GIF_AlphaFrames::release(const uint8_t *frameBuffer, const uint8_t *next,
                                                    bool crop)
{
    const int64_t count = int64_t(canvasWidth) * int64_t(canvasHeight);
    // After the last frame nothing needs clearing but a looping file's first
    // frame, which is coded over a cleared canvas.
    bool restore = false;
    for (int64_t p = 0; p < count && !restore; ++p)
        restore = clear[p] == 0 && (next == nullptr || transparent(GIF_Pixel::load(next + p * 4)));
    GIF_CodedArea area = {0, 0, canvasWidth, canvasHeight};
    if (crop && !restore) {
        area = GIF_CodedArea::of(frameBuffer, canvasWidth, canvasHeight);
    } else if (crop) {
        // The disposal clears the rectangle alone, so it covers every pixel
        // shown.
        int32_t left = canvasWidth;
        int32_t right = -1;
        int32_t top = canvasHeight;
        int32_t bottom = -1;
        for (int32_t y = 0; y < canvasHeight; ++y) {
            const uint8_t *row = clear + int64_t(y) * canvasWidth;
            for (int32_t x = 0; x < canvasWidth; ++x)
                if (row[x] == 0) {
                    left = x < left ? x : left;
                    right = x > right ? x : right;
                    top = y < top ? y : top;
                    bottom = y;
                }
        }
        area = {left, top, right - left + 1, bottom - top + 1};
    }
    cleared = restore;
    held = false;
    return {&table, heldDelay, area, restore};
}

bool GIF_AlphaFrames::map(GIF_ThreadPool *pool, GIF_FrameScratch &scratch, uint8_t *frameBuffer,
                          const uint8_t *rgba, int32_t delay,
                          const GIF_FrameCoding::Options &options)
{
    const int64_t count = int64_t(canvasWidth) * int64_t(canvasHeight);
    uint8_t *copy = scratch.pixelsFor(count);
    if (copy == nullptr)
        return false;
    const uint8_t *previous = cleared ? nullptr : frameBuffer;
    // The cut sees the opaque pixels that will be coded with a colour: with
    // diffusion, whose palettes never see the previous frame, all of them.
    const bool keeping = previous != nullptr && !options.diffusion;
    int64_t kept = 0;
    for (int64_t p = 0; p < count; ++p) {
        const uint32_t pixel = GIF_Pixel::load(rgba + p * 4);
        if (transparent(pixel) ||
            (keeping && clear[p] == 0 &&
             GIF_Pixel::nearColour(pixel, GIF_Pixel::load(previous + p * 4), options.tolerance)))
            continue;
        GIF_Pixel::store(copy + kept * 4, pixel);
        ++kept;
    }
    buildColourTableOfCopy(
        pool, pool != nullptr ? GIF_FrameCoding::forkLevelsFor(pool->workerCount()) : 0, copy, kept,
        options.depth, options.diffusion, table);
    if (!GIF_FrameCoding::mapPixels(pool, copy, previous, rgba, frameBuffer, canvasWidth,
                                    canvasHeight, options, table))
        return false;
    // The mapping knows colours only: a transparent pixel shows the clear
    // screen through index 0, and an opaque one kept over a clear pixel,
    // whose colour there is stale, is coded after all.
    for (int64_t p = 0; p < count; ++p) {
        const uint32_t pixel = GIF_Pixel::load(rgba + p * 4);
        uint8_t *out = frameBuffer + p * 4;
        if (transparent(pixel)) {
            GIF_Pixel::store(out, 0);
            clear[p] = 1;
            continue;
        }
        if (previous != nullptr && clear[p] != 0 && out[3] == 0)
            GIF_Pixel::store(out, nearestWord(table, pixel & GIF_Pixel::colourMask));
        clear[p] = 0;
    }
    cleared = false;
    held = true;
    heldDelay = delay;
    return true;
}
