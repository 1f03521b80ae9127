/*
 * Turns the command line into a ZR_ParsedOptions that says to render, show help or fail with a
 * message. The words are first rewritten so that the option library can take them, then parsed
 * against the table in makeOptions, then checked value by value. The two read helpers return a
 * bare message, empty when all is well, and ZR_parseOptions passes it to failure. Checking stops
 * at the first bad value, and exceptions from the library end as the same kind of failure, so
 * callers need only look at the action.
 */
#include "ZR_Options.h"

#include "ZR_FrameClock.h"
#include "ZR_FramePattern.h"

#include <cxxopts.hpp>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace
{

const char *const seeHelp = " (see --help)";

// Appends the pointer to --help here, so the messages passed in must not carry it themselves.
ZR_ParsedOptions
failure(const std::string &message)
{
    ZR_ParsedOptions parsed;
    parsed.action = ZR_ParsedOptions::Action::Fail;
    parsed.text = message + seeHelp;
    return parsed;
}

// Accepts text only if the number uses up all of it: "48" passes, while "48x", " 48", "+48" and ""
// do not, nor does a number too large for 64 bits. value may be changed even when the result is
// false: "48x" leaves 48 in it.
bool
parseWhole(const std::string &text, int64_t &value)
{
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// Callers parse into 64 bits first, so that a number such as 3000000000 is reported as out of
// range and not as malformed.
bool
fitsInt(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// For "24fps" strtod stops at the f, so the end test fails. The other tests turn away "inf",
// "nan", 0, negative numbers, and text such as "1e999" that overflows to infinity. Unlike
// parseWhole it lets leading spaces through, as strtod skips them. value is overwritten even when
// the result is false.
bool
parsePositive(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value > 0.0;
}

// The colour management and scaling options; a message when one is bad.
std::string
readColourAndSize(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    // value is a reference, so an assignment through the const list elements below lands in
    // chosen.
    struct Named
    {
        const char *option;
        std::string &value;
        const char *what;
    };
    // An option that was not given keeps its field as it was, which for ocio lets the environment
    // variable take over later. One given with nothing in it, as in --ocio=, is an error and not a
    // way to ask for the default.
    for (const Named &named :
         {Named{"ocio", chosen.ocio, "a configuration file"},
          Named{"colorspace", chosen.colourSpace, "a colour space name"},
          Named{"view", chosen.view, "DISPLAY/VIEW"}})
        if (result.count(named.option))
        {
            named.value = result[named.option].as<std::string>();
            if (named.value.empty())
                return std::string("--") + named.option + " needs " + named.what;
        }

    // The number is parsed straight into the int field, so one too large for int is an error from
    // from_chars. Values below 1 are refused, which leaves 0 free to mean that the option was not
    // given; the test for both options below relies on that.
    for (const auto &[option, value] :
         {std::pair<const char *, int &>{"scale", chosen.scale},
          std::pair<const char *, int &>{"max-size", chosen.maxSize}})
        if (result.count(option))
        {
            const std::string text = result[option].as<std::string>();
            const char *end = text.data() + text.size();
            const auto [at, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || at != end || text.empty() || value < 1)
                return std::string("--") + option +
                       " needs a whole number of 1 or more, have \"" + text +
                       "\"";
        }
    if (chosen.scale && chosen.maxSize)
        return "--scale and --max-size cannot be given together";
    return std::string();
}

// How the GIF is written; a message when a value is bad.
std::string
readFileOptions(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    const std::string playback = result["playback"].as<std::string>();
    if (playback == "none")
        chosen.playback = ZR_Playback::None;
    else if (playback == "loop")
        chosen.playback = ZR_Playback::Loop;
    else if (playback == "once")
        chosen.playback = ZR_Playback::Once;
    else
        return "--playback needs none, loop or once, have \"" + playback + "\"";

    // Read as text and parsed here, so that a bad value gets a message naming the option and its
    // range.
    const std::string tolerance = result["tolerance"].as<std::string>();
    int64_t value = 0;
    if (!parseWhole(tolerance, value) || value < 0 || value > 255)
        return "--tolerance needs a whole number from 0 to 255, have \"" +
               tolerance + "\"";
    chosen.tolerance = int(value);

    chosen.crop = result["crop"].as<bool>();

    // A power of two has a single bit set, so clearing the lowest one leaves 0: 64 & 63 is 0,
    // while 100 & 99 is 96 and is refused. The range test comes first and keeps out 0, 1 and 2,
    // which would pass the bit test.
    const std::string colours = result["colors"].as<std::string>();
    if (!parseWhole(colours, value) || value < 4 || value > 256 ||
        (value & (value - 1)) != 0)
        return "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"" +
               colours + "\"";
    chosen.colours = int(value);
    return std::string();
}

// Numbers are declared as strings so that the code reading them can word its own errors; only the
// switches are converted by the library. An option without a default value must be tested with
// count() before it is read, since as() throws when there is no value. The implicit value is what
// a bare --dither or --crop means, so turning one off takes the form with =false.
cxxopts::Options
makeOptions()
{
    cxxopts::Options options(
        "zembra-render",
        "Renders a frame range through the Zembra driver into one animated "
        "GIF.\nWith no options it renders the built-in demo to zembra.gif.\n");
    options.custom_help("[options]");
    options.add_options()
        ("help", "Show this help and exit")
        ("frames", "Frame range to render, both ends included (default: "
                   "every frame of the pattern found on disk; 1 48 for the "
                   "demo)",
         cxxopts::value<std::string>(), "START END")
        ("fps", "Frames per second of the scene",
         cxxopts::value<std::string>()->default_value("24"), "N")
        ("source",
         "\"demo\" for the built-in animation, or a pattern of OpenEXR, "
         "PNG or TIFF files with $F (frame number), $F2 ... $F9 "
         "(zero-padded), # (four digits), ## (two) or %04d, e.g. "
         "shot.$F4.exr",
         cxxopts::value<std::string>()->default_value("demo"), "demo|PATTERN")
        ("plane", "Plane to render: C (colour), A (alpha) or another plane "
                  "of the input",
         cxxopts::value<std::string>()->default_value("C"), "NAME")
        ("display",
         "srgb shows the input's colours through OpenColorIO when a "
         "configuration is given, else turns scene-linear colours (OpenEXR, "
         "float TIFF) into display colours by the sRGB curve; raw writes "
         "them unchanged",
         cxxopts::value<std::string>()->default_value("srgb"), "srgb|raw")
        ("dither", "Floyd-Steinberg error diffusion instead of nearest "
                   "colour (--dither=false turns it off)",
         cxxopts::value<bool>()->default_value("false")->implicit_value("true"),
         "[=BOOL]")
        ("playback", "loop plays the frames at the scene's rate (--fps) "
                     "forever, once plays them at that rate and stops on "
                     "the last, none gives every frame a delay of 0 and no "
                     "looping, as the driver does by default",
         cxxopts::value<std::string>()->default_value("loop"),
         "none|loop|once")
        ("tolerance", "A pixel whose red, green and blue each differ by at "
                      "most N from what the previous frame shows is left "
                      "transparent; 0 to 255, 0 only for equal colours",
         cxxopts::value<std::string>()->default_value(
             std::to_string(ZR_defaultTolerance)), "N")
        ("crop", "Each frame written as the smallest rectangle holding its "
                 "changed pixels (--crop=false writes whole frames)",
         cxxopts::value<bool>()->default_value("true")->implicit_value("true"),
         "[=BOOL]")
        ("colors", "Colours per frame: 4, 8, 16, 32, 64, 128 or 256",
         cxxopts::value<std::string>()->default_value("256"), "N")
        ("threads", "Threads that read the frames ahead, decode OpenEXR "
                    "and encode the GIF, each at most N; 1 reads each frame "
                    "when it is rendered (default: all the machine runs at "
                    "once)",
         cxxopts::value<std::string>(), "N")
        ("o,output", "The GIF file to write",
         cxxopts::value<std::string>()->default_value("zembra.gif"), "FILE")
        ("plugin", "The Zembra plug-in library to load (default: the one "
                   "installed or built with this program)",
         cxxopts::value<std::string>(), "PATH");
    // None of these has a default value, so count() shows whether the user gave it. The group name
    // sets them under a heading of their own in the help.
    options.add_options("Colour and size")
        ("ocio", "OpenColorIO configuration to view the input through "
                 "(default: the OCIO environment variable)",
         cxxopts::value<std::string>(), "FILE")
        ("colorspace", "Colour space of the input in the configuration "
                       "(default: its scene_linear role)",
         cxxopts::value<std::string>(), "NAME")
        ("view", "Display and view of the configuration (default: its "
                 "default display and view)",
         cxxopts::value<std::string>(), "DISPLAY/VIEW")
        ("scale", "Frames 1/N of their size on each side, by averaging N x N "
                  "blocks",
         cxxopts::value<std::string>(), "N")
        ("max-size", "Frames scaled down by the smallest N that brings the "
                     "longer side within PIXELS",
         cxxopts::value<std::string>(), "PIXELS");
    return options;
}

} // namespace

// Help wins over bad values, but not over words the library cannot parse or a --frames short of
// its two numbers, since those fail earlier. chosen refers into parsed, so each accepted value is
// already in place when the action is set to Render at the end.
ZR_ParsedOptions
ZR_parseOptions(int argc, const char *const *argv)
{
    // --frames takes two values, which the option library cannot express:
    // join them into one value before it sees them.
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
    {
        const std::string word = argv[i];
        // "--frames 1 48" becomes the single word "--frames=1 48". Joining also keeps a negative
        // START such as -5 from being taken for an option. Index 0 is the program name and is
        // never matched.
        if (i > 0 && word == "--frames")
        {
            if (i + 2 >= argc)
                return failure("--frames needs two frame numbers, START and END");
            words.push_back("--frames=" + std::string(argv[i + 1]) + " " +
                            argv[i + 2]);
            i += 2;
            continue;
        }
        words.push_back(word);
    }
    // These pointers look into the strings of words, so words must not change or go away until the
    // parse is done.
    std::vector<const char *> joined;
    for (const std::string &word : words)
        joined.push_back(word.c_str());

    // Covers the reading of values as well as the parse, since as() can throw too.
    try
    {
        cxxopts::Options options = makeOptions();
        const cxxopts::ParseResult result =
            options.parse(int(joined.size()), joined.data());

        ZR_ParsedOptions parsed;
        if (result.count("help"))
        {
            parsed.action = ZR_ParsedOptions::Action::ShowHelp;
            parsed.text = options.help();
            return parsed;
        }
        // The program takes no positional arguments, so the first leftover word is reported.
        if (!result.unmatched().empty())
            return failure("unexpected argument \"" + result.unmatched().front() +
                           "\"");

        ZR_Options &chosen = parsed.options;
        if (result.count("frames"))
        {
            // Splits at the first space. A value without one, as from --frames=5, gives an empty
            // end, and one with a third number leaves a space inside end; parseWhole refuses both.
            const std::string range = result["frames"].as<std::string>();
            const size_t space = range.find(' ');
            const std::string start = range.substr(0, space);
            const std::string end =
                space == std::string::npos ? "" : range.substr(space + 1);
            int64_t first = 0, last = 0;
            if (!parseWhole(start, first) || !parseWhole(end, last))
                return failure("--frames needs two whole frame numbers, "
                               "START and END, have \"" + range + "\"");
            if (!fitsInt(first) || !fitsInt(last))
                return failure("--frames " + start + " " + end +
                               ": frame numbers run from " +
                               std::to_string(INT32_MIN) + " to " +
                               std::to_string(INT32_MAX));
            if (first > last)
                return failure("--frames " + start + " " + end +
                               ": START comes after END");
            // Stored before the count is tested, because frameCount() takes no arguments and works
            // on the options themselves.
            chosen.frameStart = int(first);
            chosen.frameEnd = int(last);
            if (chosen.frameCount() > ZR_maxFrameCount)
                return failure("--frames " + start + " " + end + ": " +
                               std::to_string(chosen.frameCount()) +
                               " frames, more than the " +
                               std::to_string(ZR_maxFrameCount) +
                               " a render can have");
            // Tells a range the user asked for from the default one, which the frame numbers alone
            // cannot show.
            chosen.framesGiven = true;
        }

        const std::string fps = result["fps"].as<std::string>();
        if (!parsePositive(fps, chosen.fps))
            return failure("--fps needs a number above 0, have \"" + fps + "\"");
        // Needs the final frame range, so --frames must be handled first; without that option the
        // default range is tested. The call fills badFrame with the frame to name in the message.
        int badFrame = 0;
        if (!ZR_framesHaveTimes(chosen.frameStart, chosen.frameEnd, chosen.fps,
                                badFrame))
            return failure("--fps " + fps + ": frame " +
                           std::to_string(badFrame) +
                           " has no finite time of its own at that rate");

        chosen.source = result["source"].as<std::string>();
        if (chosen.source.empty())
            return failure("--source needs \"demo\" or a file pattern");
        // Parsed only to report a bad pattern early, under the option's name. The result is
        // dropped and the options keep the text, which ZR_FrameSource::create parses again.
        ZR_FramePattern pattern;
        std::string patternMessage;
        if (chosen.source != "demo" &&
            !ZR_FramePattern::parse(chosen.source, pattern, patternMessage))
            return failure("--source: " + patternMessage);

        chosen.plane = result["plane"].as<std::string>();
        if (chosen.plane.empty())
            return failure("--plane needs a plane name");

        const std::string display = result["display"].as<std::string>();
        if (display == "srgb")
            chosen.display = ZR_Display::Srgb;
        else if (display == "raw")
            chosen.display = ZR_Display::Raw;
        else
            return failure("--display needs srgb or raw, have \"" + display +
                           "\"");

        chosen.dither = result["dither"].as<bool>();
        if (const std::string failed = readFileOptions(result, chosen);
            !failed.empty())
            return failure(failed);
        // When the option is missing, threads keeps the default it has in ZR_Options. The upper
        // limit makes the cast to int lossless.
        if (result.count("threads"))
        {
            const std::string threads = result["threads"].as<std::string>();
            int64_t count = 0;
            if (!parseWhole(threads, count) || count < 1 || count > INT32_MAX)
                return failure("--threads needs a whole number above 0, have \"" +
                               threads + "\"");
            chosen.threads = int(count);
        }
        chosen.output = result["output"].as<std::string>();
        if (result.count("plugin"))
            chosen.plugin = result["plugin"].as<std::string>();
        if (const std::string failed = readColourAndSize(result, chosen);
            !failed.empty())
            return failure(failed);

        parsed.action = ZR_ParsedOptions::Action::Render;
        return parsed;
    }
    catch (const std::exception &e)
    {
        // The option library quotes with typographic marks; the renderer's
        // other messages use plain double quotes.
        std::string message = e.what();
        // Each mark is several bytes long in UTF-8, so strlen gives the length to cut out. The
        // search starts again after each replacement and ends because a plain quote never matches
        // a mark.
        for (const char *mark : {"\u2018", "\u2019"})
            for (size_t at; (at = message.find(mark)) != std::string::npos;)
                message.replace(at, std::strlen(mark), "\"");
        return failure(message);
    }
}
