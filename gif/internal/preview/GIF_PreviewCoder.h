#pragma once

#include "GIF_CodingOptions.h"
#include "GIF_ColourTable.h"
#include "frame/GIF_CodedArea.h"
#include "lzw/GIF_CodeTree.h"
#include "lzw/GIF_LossyImageData.h"
#include "nearest/GIF_SquaredNearest.h"
#include "palette/GIF_PreviewPalette.h"

#include <cstddef>
#include <cstdint>

// The preview method: frame after frame of a clip coded into frame blocks
// that spend their bytes where a viewer sees a difference.
// - Each frame's table is fitted to the pixels it must send (the split of
//   largest error, then Lloyd passes; the first frame, the still that a
//   chat shows, gets the most passes). Keeping the previous frame's table
//   where it serves about as well never made a file smaller: a fresh one
//   is fitted to what changed.
// - A pixel stays transparent when the colour on screen is as close to the
//   source as the entry it would get, within a slack the quality sets, or
//   when its entry shows what the screen already does.
// - Diffusion runs at three quarters of the error, serpentine, on values
//   clamped to the channels' range, and never across a row's end. A
//   diffused pixel is sent again only once its source has moved away from
//   the value it had when it was last sent, so still areas stay still.
// - The block covers the rectangle of what changed, with the smallest table
//   that holds the entries in use, and below quality 100 its strings may
//   stand for nearby colours (GIF_LossyImageData) where that saves enough
//   bytes for the error it adds.
// Everything runs on the calling thread, so a clip's blocks are the same
// however many threads the writer has.
class GIF_PreviewCoder {
public:
    GIF_PreviewCoder() = default;
    ~GIF_PreviewCoder();
    GIF_PreviewCoder(const GIF_PreviewCoder &) = delete;
    GIF_PreviewCoder &operator=(const GIF_PreviewCoder &) = delete;

    // Starts a clip on a width x height canvas (at least 1 x 1) coded with
    // options' crop and quality; false when its memory cannot be had.
    bool start(int32_t width, int32_t height, const GIF_CodingOptions &options);

    // Codes the next RGBA frame of the canvas into its frame block, with a
    // table of at most 2^depth entries, by diffusion or nearest colour: the
    // block is then at block() for blockSize() bytes, until the next frame.
    // False when memory could not be had; the clip cannot go on then, since
    // the screen no longer matches any file.
    bool code(const uint8_t *rgba, int32_t delay, int32_t depth, bool diffusion);

    const uint8_t *block() const { return blockBytes; }
    size_t blockSize() const { return blockLength; }

    // With diffusion, a pixel whose source stands still may be sent again
    // in the clip's first frames, by nearest colour, where a later table
    // shows it closer; from this frame on it stays as it is.
    static constexpr int32_t refiningFrames = 4;

    // What the screen shows after the frames coded so far: bytes 0-2 of
    // each pixel's four.
    const uint8_t *screenShown() const { return screen; }

    // The squared distances (GIF_ColourDistance's) that bound what a
    // quality lets a pixel show: a source within `resend` of the screen is
    // not sent again; a pixel to be sent stays as the screen shows it when
    // that is within `slack` of its entry's distance; a lossy string may
    // add `lossy` to a pixel's distance.
    struct Distances {
        int32_t resend;
        int32_t slack;
        int32_t lossy;
        // The most distance, summed over a block's pixels, that its lossy
        // strings may add for each byte they save; else the block is
        // written losslessly.
        int32_t errorPerByte;
    };
    static Distances distancesFor(int32_t quality);

private:
    void release();
    // The memory that only diffusion reads, taken at a clip's first
    // diffused frame; false when it cannot be had.
    bool startDiffusion();
    // Marks the pixels the table is fitted to, those that cannot stay as
    // they are shown.
    void markChanged(const uint8_t *rgba, bool diffusion);
    bool chooseTable(int32_t depth);
    // Pixel p as the screen shows it.
    void keep(int64_t p);
    // Pixel p by its nearest entry, or kept when the screen is as good.
    void mapByNearest(int64_t p, const uint8_t *source);
    void mapNearest(const uint8_t *rgba);
    void mapDiffused(const uint8_t *rgba);
    // The block of the frame as mapped, and the mapping as a decoder will
    // show it; a diffused frame's strings leave the pixels that stay alone.
    bool encode(const uint8_t *rgba, int32_t delay, bool diffused);
    // The mapped rectangle at `offset` as the lossy strings take it.
    GIF_LossyPixels lossyPixels(const uint8_t *rgba, bool diffused, int64_t offset);
    // Puts what the block shows on the screen.
    void show();

    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    bool crop = true;
    // The quality's distances; diffusion measures resend from the source
    // as it was sent, not from the screen.
    Distances distances = {};
    int32_t framesCoded = 0;
    // Whether the last frame's block has lossy strings.
    bool lastTookLossy = true;

    // Per pixel, 4 bytes each: what the screen shows (byte 3 unused); the
    // frame as mapped (bytes 0-2 the colour it shows, byte 3 the index);
    // the source as it was when the pixel was last sent.
    uint8_t *screen = nullptr;
    uint8_t *mapped = nullptr;
    // The other of two mappings and blocks: the frame with and without
    // lossy strings.
    uint8_t *spare = nullptr;
    uint8_t *sent = nullptr;
    // With diffusion, the colour each pixel of the frame aimed at: its
    // source with the error diffused to it.
    uint8_t *aimed = nullptr;
    // One byte a pixel: how it changed, and so whether the table must
    // cover it.
    uint8_t *changed = nullptr;
    // Diffusion's errors of this row and the next, three channels a pixel
    // and one more pixel on either side, in sixteenths.
    int32_t *errors = nullptr;
    uint8_t *blockBytes = nullptr;
    uint8_t *spareBlock = nullptr;
    // The rectangle of the last block.
    GIF_CodedArea area = {0, 0, 0, 0};
    size_t blockCapacity = 0;
    size_t blockLength = 0;

    GIF_PreviewPalette palette;
    GIF_SquaredNearest nearest;
    GIF_LossyImageData lossy;
    GIF_CodeTree codes;
    GIF_ColourTable table = {};
    int32_t tableEntries = 0;
};
