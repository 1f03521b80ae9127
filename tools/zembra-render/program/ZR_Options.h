#pragma once

#include <GIF_CodingOptions.h>

#include <cstdint>
#include <string>

// What a source does to colour values before the driver sees them. The
// driver writes values as they come, so scene-linear values from a file look
// dark unless they are turned into display values first, which is what a
// user's colour-correction node in front of the driver would do.
enum class ZR_Display {
    // Linear to display values by the sRGB transfer function.
    Srgb,
    // Values unchanged.
    Raw
};

// The most frames one render may have. The driver keeps every frame in
// memory until it writes the file, so a longer range is a mistake rather
// than a render.
constexpr int64_t ZR_maxFrameCount = 100000;

// The most threads --threads may ask for. A count beyond the cores only
// takes turns on them, and each pool it sizes (OpenEXR's decoding, the
// encoder) starts that many threads: a count in the tens of thousands is
// more than the system lets one process start (32768 tasks by default) and
// would end in a bare "Resource temporarily unavailable". 1024 is above the
// cores of any machine a render runs on and well within what one starts.
constexpr int64_t ZR_maxThreads = 1024;

// The most decimal places a --scale factor may have: a finer factor changes
// no side of any picture a render can have, and factors this fine keep
// ZR_Scaling's arithmetic within 64 bits.
constexpr int ZR_scaleDecimals = 9;

// The renderer's unchanged-pixel tolerance, chosen by bench/SizeBench (see
// the README): the smallest that brings the sprite clip under a third of its
// size, and none of the bench's clips loses picture quality at it.
constexpr int ZR_defaultTolerance = 4;

// The renderer's coding without options: unlike the driver's defaults, the
// file loops at the scene's rate, with cropped frames, coded by the preview
// method at its default quality. ZR_defaultTolerance is for --method
// classic, which alone reads a tolerance; with the preview method the
// options have 0.
inline GIF_CodingOptions ZR_defaultCoding()
{
    GIF_CodingOptions coding;
    coding.playback = GIF_CodingOptions::Playback::loop;
    coding.tolerance = ZR_defaultTolerance;
    coding.crop = true;
    coding.method = GIF_CodingOptions::Method::preview;
    return coding;
}

// --max-bytes's suffixes, decimal, so that a chat's "10M" limit is met
// whether it means 10^7 bytes or 10 MiB.
constexpr int64_t ZR_kilo = 1000;
constexpr int64_t ZR_mega = 1000 * ZR_kilo;
constexpr int64_t ZR_giga = 1000 * ZR_mega;

// What zembra-render was asked to do.
struct ZR_Options {
    // Frame numbers as rendered, both included: --frames, or the demo's loop.
    // Every frameStep-th frame from frameStart is rendered, and frameEnd is
    // the last of them.
    int frameStart = 1;
    int frameEnd = 48;
    int frameStep = 1;

    // The frames rendered.
    int64_t frameCount() const { return (int64_t(frameEnd) - frameStart) / frameStep + 1; }

    // True when --frames gave them; otherwise a file pattern renders the
    // frames found on disk (ZR_chooseFrames).
    bool framesGiven = false;
    // The scene's rate; without --fps (fpsGiven false) an OpenEXR sequence's
    // own, where its first frame has one (ZR_chooseRate).
    double fps = 24.0;
    bool fpsGiven = false;
    // "demo" or a file pattern ($F, $F4, #, %04d, ...).
    std::string source = "demo";
    std::string plane = "C";
    ZR_Display display = ZR_Display::Srgb;
    // --dither, --playback, --tolerance, --crop, --alpha (pixels of alpha
    // below one half written transparent), --colors (the depth), --method
    // and --quality.
    GIF_CodingOptions coding = ZR_defaultCoding();
    // --max-bytes: the file at the best quality, at most coding.quality,
    // that fits in this many bytes (ZR_searchQuality); 0: no limit.
    int64_t maxBytes = 0;
    // Threads that work at once (ZR_ThreadBudget); 0 takes the CPUs the
    // process may use (GIF_availableThreads).
    int threads = 0;
    std::string output = "zembra.gif";
    // The plug-in library to load; empty means the renderer's own default.
    std::string plugin;

    // OpenColorIO: the configuration (empty: the OCIO environment variable,
    // read when the source is made), the input colour space (empty: the
    // config's scene_linear role) and "DISPLAY/VIEW" (empty: the defaults).
    std::string ocio;
    std::string colourSpace;
    std::string view;

    // Smaller frames (ZR_Scaling): each side by the factor scaleNumerator /
    // scaleDenominator in lowest terms (--scale N is 1 / N), or the longer
    // side fitted within maxSize. 0: not asked for.
    int64_t scaleNumerator = 0;
    int64_t scaleDenominator = 0;
    int maxSize = 0;

    // How many times smaller each side is made at least: 1 without --scale.
    double scaleDivisor() const
    {
        return scaleNumerator ? double(scaleDenominator) / double(scaleNumerator) : 1.0;
    }
};

// The outcome of reading the command line.
struct ZR_ParsedOptions {
    enum class Action { Render, ShowHelp, Fail };

    Action action = Action::Fail;
    ZR_Options options;
    // The help text for ShowHelp, the one-line message (no program name in
    // front, no newline) for Fail, empty for Render.
    std::string text;

    // 0 for Render and ShowHelp, 2 for a bad command line.
    int exitCode() const { return action == Action::Fail ? 2 : 0; }
};

// Reads zembra-render's command line (argv[0] is the program). Never throws:
// a bad option, a bad value, a missing value or a stray argument gives Fail
// with a message naming it.
//
//   --help                 the help text: the options, the pattern forms,
//                          the exit codes and examples
//   --frames START END     frame range, whole numbers that fit an int,
//   --frames START-END     START <= END, at most ZR_maxFrameCount frames
//                          rendered; a word starting with '-' and no other
//                          '-' is a negative START; END may end in xN, a
//                          step as --step takes, and END becomes the last
//                          frame rendered
//   --step N               every N-th frame, N a whole number from 1 to
//                          INT32_MAX; not with a step in --frames
//   --fps N                frames per second, above 0, giving every frame
//                          rendered a finite time of its own
//   --source demo|PATTERN  the built-in demo or a valid file pattern
//   --plane NAME           plane to render, not empty
//   --display srgb|raw     colour handling for file input
//   --dither[=BOOL]        error diffusion instead of nearest colour; BOOL
//                          is true, t, 1, false, f or 0
//   --playback none|loop|once  delays and looping
//   --tolerance N          unchanged-pixel tolerance,
//                          GIF_CodingOptions::isTolerance
//   --crop[=BOOL]          frames cropped to their changed pixels; BOOL as
//                          for --dither
//   --alpha[=BOOL]         the plane "A" as transparency; BOOL as for --dither
//   --colors N             GIF_CodingOptions::depthOfColours
//   --method classic|preview  GIF_CodingOptions::methodOfName; without it
//                          preview, or classic with --alpha, which the
//                          preview method does not code
//   --quality N            GIF_CodingOptions::isQuality; preview only
//   --max-bytes N          a whole number of 1 or more, with k, M or G
//                          after it for ZR_kilo, ZR_mega or ZR_giga times
//                          it, within 64 bits; preview only
//   --tolerance            classic only
//   --threads N            threads working at once, a whole number from
//                          1 to ZR_maxThreads
//   -o, --output FILE      the GIF file
//   --plugin PATH          the plug-in library
//   --ocio FILE            an OpenColorIO configuration
//   --colorspace NAME      the input's colour space in it
//   --view DISPLAY/VIEW    the display and view to show
//   --scale N|FACTOR       frames 1/N of their size, N a whole number >= 1,
//                          or FACTOR of it, a decimal above 0 and at most 1
//                          with at most ZR_scaleDecimals decimal places
//   --max-size PIXELS      the longer side at most PIXELS, PIXELS >= 1; not
//                          with --scale
ZR_ParsedOptions ZR_parseOptions(int argc, const char *const *argv);
