#pragma once

#include "GIF_CodingOptions.h"

#include <cstdint>

// Declared alone so that the public headers that hold these settings need
// nothing more of the encoder's folders.
namespace GIF_FrameCoding {
struct Options;
}

// What a writer or a frame encoder is set to for the files or clips it opens
// from now on: its threads, the tolerance of the unchanged-pixel test,
// whether frames are cropped, whether alpha makes pixels transparent, and
// the coding method with its quality.
// Both hold one and check a setting here, so the two take the same values;
// each copies what it needs at open, so a later change never reaches a file
// or clip already open.
class GIF_EncoderSettings {
public:
    // False, changing nothing, for a negative count.
    bool setThreadCount(int32_t threads);
    // False, changing nothing, outside GIF_CodingOptions::isTolerance.
    bool setTolerance(int32_t tolerance);
    void setCrop(bool crop) { cropFrames = crop; }
    void setAlpha(bool alpha) { alphaTransparent = alpha; }
    // The tolerance, cropping and alpha of valid options; the threads stay.
    void setCoding(const GIF_CodingOptions &options)
    {
        pixelTolerance = options.tolerance;
        cropFrames = options.crop;
        alphaTransparent = options.alpha;
        codingMethod = options.method;
        previewQuality = options.quality;
    }

    int32_t threadCount() const { return threadsAsked; }
    int32_t tolerance() const { return pixelTolerance; }
    bool crop() const { return cropFrames; }
    bool alpha() const { return alphaTransparent; }
    bool preview() const { return codingMethod == GIF_CodingOptions::Method::preview; }
    // The options a GIF_PreviewCoder is started with.
    GIF_CodingOptions previewOptions() const
    {
        GIF_CodingOptions options;
        options.method = codingMethod;
        options.crop = cropFrames;
        options.quality = previewQuality;
        return options;
    }

    // How frames of this index depth, mapped with diffusion or by nearest
    // colour, are coded with these settings.
    GIF_FrameCoding::Options codingFor(int32_t depth, bool diffusion) const;

private:
    int32_t threadsAsked = 1;
    int32_t pixelTolerance = 0;
    bool cropFrames = false;
    bool alphaTransparent = false;
    GIF_CodingOptions::Method codingMethod = GIF_CodingOptions::Method::classic;
    int32_t previewQuality = GIF_CodingOptions::defaultQuality;
};
