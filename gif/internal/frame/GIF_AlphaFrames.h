#pragma once

#include "GIF_ColourTable.h"
#include "frame/GIF_CodedArea.h"
#include "frame/GIF_FrameCoding.h"

#include <cstdint>

class GIF_FrameScratch;
class GIF_ThreadPool;

// The frames of a file whose pixels of alpha below 128 are transparent,
// coded one after the other in a frame buffer of the caller's. The canvas
// starts cleared. A pixel that the screen shows and the next frame wants
// transparent can only be cleared by disposing of the frame before it to the
// background, which clears that frame's whole rectangle; so each frame's
// block waits for the next frame (or the end of the file), which decides its
// disposal. A frame that follows a disposal is coded over a cleared canvas:
// its rectangle then covers every pixel shown, and the next frame draws each
// of its opaque pixels again.
//
// Within a frame, a transparent pixel takes index 0 and no entry of the
// colour table; an opaque pixel keeps index 0 (shows what is on screen) only
// where the screen shows a colour within the tolerance of its own, never
// where the screen is clear.
class GIF_AlphaFrames {
public:
    GIF_AlphaFrames() = default;
    ~GIF_AlphaFrames();
    GIF_AlphaFrames(const GIF_AlphaFrames &) = delete;
    GIF_AlphaFrames &operator=(const GIF_AlphaFrames &) = delete;

    // Starts a file on a width x height canvas: no frame held, the screen
    // clear. False when the memory for the screen's state cannot be had.
    bool start(int32_t width, int32_t height);

    // Whether a frame's block waits to be written.
    bool holding() const { return held; }

    // How the block of the frame held (mapped in `frameBuffer`) is written
    // when `next` (RGBA, or none at the end of the file) follows it: whether
    // it is disposed to the background, and the rectangle it covers. The
    // frame held is no longer held afterwards.
    struct HeldBlock {
        const GIF_ColourTable *table;
        int32_t delay;
        GIF_CodedArea area;
        bool restore;
    };
    HeldBlock release(const uint8_t *frameBuffer, const uint8_t *next, bool crop);

    // Builds the colour table of `rgba` and maps it into `frameBuffer`
    // against what the screen shows once the frame released last is
    // disposed of, and holds it with its delay. False when the mapping's
    // memory cannot be had; the frame buffer and the screen's state are of
    // no use then.
    bool map(GIF_ThreadPool *pool, GIF_FrameScratch &scratch, uint8_t *frameBuffer,
             const uint8_t *rgba, int32_t delay, const GIF_FrameCoding::Options &options);

private:
    // One byte per pixel: 1 where the screen is clear once the frame held
    // is shown.
    uint8_t *clear = nullptr;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    // Whether the whole canvas is clear before the next frame: at the
    // start, and after a frame disposed to the background.
    bool cleared = true;
    bool held = false;
    int32_t heldDelay = 0;
    GIF_ColourTable table = {};
};
