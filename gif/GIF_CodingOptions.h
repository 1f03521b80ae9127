#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a file's frames are coded and how it plays: what the node's
// parameters, the renderer's options and the Python module's arguments each
// ask of the encoder, handed to GIF_StreamWriter::open or
// GIF_FrameEncoder::open. The limits of every option, the checks of them and
// the words that name them live here, so that every front end takes the
// same values and says the same about a value it refuses.
struct GIF_CodingOptions {
    // In the order of the node's "gif_playback" menu.
    enum class Playback { none = 0, loop = 1, once = 2 };
    // In the order of the node's "gif_method" menu. classic codes every
    // frame as the node always has, byte for byte; preview spends its bytes
    // where a viewer sees them (GIF_PreviewCoder), steered by the quality.
    enum class Method { classic = 0, preview = 1 };

    // A tolerance beyond the largest channel difference would change
    // nothing.
    static constexpr int32_t largestTolerance = 255;
    // Bits per colour index: a table of 2^depth entries, 4 to 256.
    static constexpr int32_t smallestDepth = 2;
    static constexpr int32_t largestDepth = 8;
    // The node's "gif_colours" menu lists the tables from the largest down:
    // item n is a table of 2^(largestDepth - n) entries.
    static constexpr int32_t colourItemCount = largestDepth - smallestDepth + 1;
    // Browsers show a delay of 0 or 1 hundredth as 10, so none made from
    // frame times goes below 2.
    static constexpr int32_t smallestDelay = 2;
    // The preview method's quality: 100 codes every pixel the table can
    // show best, lower values let colours drift further from the frames for
    // fewer bytes.
    static constexpr int32_t smallestQuality = 1;
    static constexpr int32_t largestQuality = 100;
    static constexpr int32_t defaultQuality = 90;

    // none: every delay 0 and no looping block; loop and once: delays from
    // the frames' times, forever or once.
    Playback playback = Playback::none;
    // A pixel whose red, green and blue each differ by at most this from
    // what the screen shows stays transparent (0: equal colours only).
    int32_t tolerance = 0;
    // Each frame written as the smallest rectangle holding its changed
    // pixels.
    bool crop = false;
    int32_t depth = largestDepth;
    // Error diffusion instead of the nearest colour.
    bool dither = false;
    // Pixels of alpha below one half shown transparent (see
    // GIF_StreamWriter::setAlpha).
    bool alpha = false;
    Method method = Method::classic;
    // Read by the preview method alone.
    int32_t quality = defaultQuality;

    // Whether every option is within its limits; the preview method does
    // not code alpha as transparency.
    bool valid() const;

    // Whether frames coded with these options give the blocks of `other`'s;
    // the playback only sets delays and the looping block, written apart
    // from the blocks.
    bool codesAs(const GIF_CodingOptions &other) const
    {
        return dither == other.dither && depth == other.depth && tolerance == other.tolerance &&
               crop == other.crop && alpha == other.alpha && method == other.method &&
               (method == Method::classic || quality == other.quality);
    }

    static constexpr bool isTolerance(int64_t value)
    {
        return value >= 0 && value <= largestTolerance;
    }
    static constexpr bool isDepth(int64_t value)
    {
        return value >= smallestDepth && value <= largestDepth;
    }
    static constexpr bool isQuality(int64_t value)
    {
        return value >= smallestQuality && value <= largestQuality;
    }

    // "1 to 100": the qualities taken.
    static std::string qualityRange();

    // "0 to 255": the tolerances taken.
    static std::string toleranceRange();

    // The entries of a table of `depth` bits.
    static constexpr int64_t coloursOf(int32_t depth) { return int64_t(1) << depth; }
    // The depth of a table of `colours` entries; false, leaving depth as it
    // was, for a count that no depth gives.
    static bool depthOfColours(int64_t colours, int32_t &depth);
    // "4, 8, 16, 32, 64, 128 or 256": the colour counts taken.
    static std::string colourCounts();
    // The colour menu's item for `depth`, and the depth of an item; an item
    // the menu does not have reads as the default, largestDepth.
    static constexpr int32_t colourItemOf(int32_t depth) { return largestDepth - depth; }
    static constexpr int32_t depthOfColourItem(int64_t item)
    {
        return item > 0 && item < colourItemCount ? largestDepth - int32_t(item) : largestDepth;
    }

    // The playback's name: "none", "loop" or "once"; null for a value that
    // is none of them.
    static const char *playbackName(Playback mode);
    // The playback of that name; false, leaving mode as it was, for another
    // name.
    static bool playbackOfName(const std::string &name, Playback &mode);
    // The playback menu's item as a mode; an item the menu does not have
    // plays as the default, none.
    static Playback playbackOfItem(int64_t item);

    // The method's name: "classic" or "preview"; null for another value.
    static const char *methodName(Method method);
    // The method of that name; false, leaving method as it was, for another
    // name.
    static bool methodOfName(const std::string &name, Method &method);
    // The method menu's item as a method; an item the menu does not have
    // codes as the default, classic.
    static Method methodOfItem(int64_t item);

    // The delay, in hundredths of a second, of a frame shown at `at` until
    // the next at `next` (times in seconds): the times are rounded to
    // hundredths from the first frame's time `first`, so that the rounding
    // remainders carry over and the delays of a clip add up to its length
    // (at 24 frames a second 4, 4, 5, 4, 4, 4, 4, 4, 5, ...). At least
    // smallestDelay, also for a time that goes backwards or is not a number;
    // at most GIF_maxDelay, with capped set when the delay was cut to it
    // (and left as it was otherwise).
    static int32_t frameDelay(double first, double at, double next, bool &capped);
    // The delay of each of the frames shown at `times`, each frameDelay to
    // the next frame, the last frame taking the spacing before it; a single
    // frame gets smallestDelay. capped tells whether any delay was cut, so
    // that the file plays shorter than the frames' times.
    static std::vector<int32_t> frameDelays(const std::vector<double> &times, bool &capped);
    // The time after the last of frames shown at `before` and then `last`:
    // the last frame takes the spacing before it.
    static double timeAfter(double before, double last) { return last + (last - before); }
};
