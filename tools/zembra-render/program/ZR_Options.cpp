/*
 * Turns the command line into the settings of a render, a help text or a failure message.
 * ZR_parseOptions joins the two words of --frames, lets cxxopts split the rest, then hands the
 * result to the readers above it, which check their options and store them in one shared
 * ZR_Options. Readers that return a string return an empty one when all is well, and the first
 * message ends the parsing. The order counts: the frame range is read before the rate is tested on
 * it, and --alpha and --tolerance before the method is settled.
 */
#include "ZR_Options.h"

#include "ZR_FrameClock.h"
#include "ZR_FramePattern.h"
#include "ZR_PrintableText.h"
#include "ZR_QualitySearch.h"

#include <cxxopts.hpp>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numeric>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char *const seeHelp = " (see --help)";
// Shared by ZR_parseOptions, which sees that the second word is not there, and readFrames, which
// sees a single number in one word, so that both give the same advice.
const char *const endMissing = "END is missing (give START END or START-END)";

// Starts from a fresh ZR_ParsedOptions, so settings already stored when an option turns out bad do
// not reach the caller.
ZR_ParsedOptions failure(const std::string &message)
{
    ZR_ParsedOptions parsed;
    parsed.action = ZR_ParsedOptions::Action::Fail;
    parsed.text = message + seeHelp;
    return parsed;
}

// from_chars takes a leading minus but no plus or blank, and fails on a number beyond 64 bits.
// Stopping short of the end is a failure too: "12x" reads 12 and leaves at on the x, so value may
// have changed even when the result is false. Callers set their own range on the value.
bool parseWhole(const std::string &text, int64_t &value)
{
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// Numbers are read in 64 bits and tested here before they are narrowed, so one too large for an
// int is refused rather than cut short.
bool fitsInt(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

bool parsePositive(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtod takes decimals and exponents, so 23.976 and 2.4e1 are both read. A tail it cannot
    // read, as in 24000/1001, leaves end before the terminator; infinity, NaN and an overflow such
    // as 1e999 fail at isfinite.
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value > 0.0;
}

// --scale's value as numerator / denominator in lowest terms: a whole N of
// 1 or more is 1 / N, a decimal (digits, a point and 1 to ZR_scaleDecimals
// digits) itself; false for anything else or 0. A decimal of 1 or more is
// read, for the caller to refuse: as a factor it would enlarge, and taken
// for a divisor it would change what a whole number means.
bool readScale(const std::string &text, int64_t &numerator, int64_t &denominator)
{
    // Without a point, find gives npos and whole becomes the entire text. With one, "0.25" splits
    // into 0 and 25, and ".5" has an empty whole part.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals =
        point == std::string::npos ? std::string() : text.substr(point + 1);
    // A sign or a second point is caught here, before parseWhole, which would take a minus:
    // "1.2.3" leaves 2.3 as its decimals. An empty part passes, so each branch below deals with
    // that itself.
    const auto digits = [](const std::string &part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(decimals))
        return false;
    if (point == std::string::npos) {
        int64_t n = 0;
        if (!parseWhole(whole, n) || n < 1 || !fitsInt(n))
            return false;
        numerator = 1;
        denominator = n;
        return true;
    }
    // Nine digits before the point keep the value within 64 bits.
    if (decimals.empty() || decimals.size() > size_t(ZR_scaleDecimals) || whole.size() > 9)
        return false;
    // Both parts become one integer over a power of ten: 0.4 gives value 0 * 10 + 4 = 4 over scale
    // 10, and the common factor 2 makes it 2 / 5. With an empty whole part value stays 0, so .25
    // is 25 / 100 and then 1 / 4.
    int64_t scale = 1, value = 0;
    for (size_t i = 0; i < decimals.size(); ++i)
        scale *= 10;
    if (!whole.empty() && !parseWhole(whole, value))
        return false;
    int64_t fraction = 0;
    // The result needs no test, as decimals is known by now to hold digits alone and to be neither
    // empty nor longer than ZR_scaleDecimals. Leading zeros count through scale: 0.05 is 5 over
    // 100.
    parseWhole(decimals, fraction);
    value = value * scale + fraction;
    if (value == 0)
        return false;
    const int64_t common = std::gcd(value, scale);
    numerator = value / common;
    denominator = scale / common;
    return true;
}

// A step, as --step or after END's "x" takes it; a message naming the
// option (given) when it is bad.
std::string readStep(const std::string &text, const std::string &given, int &step)
{
    // Read in 64 bits first, so that a step above INT32_MAX gets the message with the range in it.
    // step is left as it was when the text is refused.
    int64_t value = 0;
    if (!parseWhole(text, value) || value < 1 || value > INT32_MAX)
        return given + ": the step needs a whole number from 1 to " + std::to_string(INT32_MAX) +
               ", have \"" + ZR_printable(text) + "\"";
    step = int(value);
    return std::string();
}

// --frames and --step; a message when one is bad.
std::string readFrames(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    // The step comes first because the end of the range is rounded down to it further on. It is
    // kept even without --frames, for ZR_chooseFrames to apply to the files it finds.
    if (result.count("step")) {
        const std::string step = result["step"].as<std::string>();
        if (const std::string failed = readStep(step, "--step " + step, chosen.frameStep);
            !failed.empty())
            return failed;
    }
    if (!result.count("frames"))
        return std::string();

    // "START END" as joined above, or "START-END", either with "xN" after END.
    const std::string range = result["frames"].as<std::string>();
    const size_t space = range.find(' ');
    // A dash is looked for from the second character on, which leaves a minus in front to START:
    // -5-10 runs from -5 to 10, and -5--1 from -5 to -1. A space wins over a dash, since in "-10
    // -1" the dash found would be END's own sign.
    const size_t split = space != std::string::npos ? space : range.find('-', 1);
    const std::string start = range.substr(0, split);
    std::string end = split == std::string::npos ? "" : range.substr(split + 1);
    const std::string given = "--frames " + range;
    // For 1001-1100x2, end is 1100x2 and times is 4: the 2 goes to readStep and the erase leaves
    // 1100. An x with nothing after it hands readStep an empty text, which it refuses.
    const size_t times = end.find('x');
    if (times != std::string::npos) {
        if (result.count("step"))
            return given + ": a step in --frames and --step cannot be given together";
        if (const std::string failed = readStep(end.substr(times + 1), given, chosen.frameStep);
            !failed.empty())
            return failed;
        end.erase(times);
    }
    int64_t first = 0, last = 0;
    // A sound START with no END, such as 1001 or 1001-, gets the narrower message; text that is no
    // number gets the general one below. The test must come first, as an empty END would fail
    // there as well.
    if (end.empty() && parseWhole(start, first))
        return given + ": " + endMissing;
    if (!parseWhole(start, first) || !parseWhole(end, last))
        return "--frames needs two whole frame numbers, as START END or START-END, have \"" +
               range + "\"";
    if (!fitsInt(first) || !fitsInt(last))
        return given + ": frame numbers run from " + std::to_string(INT32_MIN) + " to " +
               std::to_string(INT32_MAX);
    if (first > last)
        return given + ": START comes after END";
    chosen.frameStart = int(first);
    // END moves down to the last frame the step reaches: 1001 to 1100 by 2 gives 1001 + 99 / 2 * 2
    // = 1099. first and last are 64-bit, so their difference holds even from INT32_MIN to
    // INT32_MAX.
    chosen.frameEnd = int(first + (last - first) / chosen.frameStep * chosen.frameStep);
    // frameCount() is asked of chosen, so the range and the step have to be stored before this
    // test.
    if (chosen.frameCount() > ZR_maxFrameCount)
        return given + ": " + std::to_string(chosen.frameCount()) + " frames, more than the " +
               std::to_string(ZR_maxFrameCount) + " a render can have";
    // Set once the range has passed the tests above. ZR_chooseFrames then takes the range as it
    // stands instead of looking for files.
    chosen.framesGiven = true;
    return std::string();
}

// A toggle's value as the text given, so that readToggle can name the option
// of a bad one, where the option library's own bool names only the value;
// the help shows it as the library shows a bool.
class ToggleValue : public cxxopts::values::standard_value<std::string> {
public:
    bool is_boolean() const override { return true; }
    std::shared_ptr<cxxopts::Value> clone() const override
    {
        // cxxopts copies a value before it parses into it. The inherited clone would make a plain
        // string value, whose is_boolean is false, so the copy has to be made as a ToggleValue.
        return std::make_shared<ToggleValue>(*this);
    }
};

// The implicit value is what a bare --dither stands for. An option that has one does not take the
// following word, so a value must be joined with "=": in "--dither false" the second word is left
// over, and ZR_parseOptions refuses it as an unexpected argument.
std::shared_ptr<cxxopts::Value> toggle(const char *byDefault)
{
    auto value = std::make_shared<ToggleValue>();
    value->default_value(byDefault)->implicit_value("true");
    return value;
}

// A toggle given as --NAME, --NAME=BOOL or not at all, with the values the
// option library took for a bool before the renderer read them itself; a
// message when the value is none of them.
std::string readToggle(const cxxopts::ParseResult &result, const char *option, bool &value)
{
    // When the option was not given this is its default text, so no count is needed first. value
    // is written only when a word matches.
    const std::string text = result[option].as<std::string>();
    for (const char *word : {"true", "True", "t", "T", "1"})
        if (text == word) {
            value = true;
            return std::string();
        }
    for (const char *word : {"false", "False", "f", "F", "0"})
        if (text == word) {
            value = false;
            return std::string();
        }
    return std::string("--") + option + " needs true, t, 1, false, f or 0, have \"" +
           ZR_printable(text) + "\"";
}

// The colour management and scaling options; a message when one is bad.
std::string readColourAndSize(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    // Ties an option to the field of the options it fills, by reference, so the loop below stores
    // straight into chosen.
    struct Named {
        const char *option;
        std::string &value;
        const char *what;
    };
    for (const Named &named : {Named{"ocio", chosen.ocio, "a configuration file"},
                               Named{"colorspace", chosen.colourSpace, "a colour space name"},
                               Named{"view", chosen.view, "DISPLAY/VIEW"}})
        if (result.count(named.option)) {
            // An option left out keeps its field as it was. One given with an empty value, as in
            // --view=, is refused rather than taken as left out.
            named.value = result[named.option].as<std::string>();
            if (named.value.empty())
                return std::string("--") + named.option + " needs " + named.what;
        }

    if (result.count("scale")) {
        const std::string text = result["scale"].as<std::string>();
        if (!readScale(text, chosen.scaleNumerator, chosen.scaleDenominator))
            return "--scale needs a whole number of 1 or more or a factor "
                   "below 1 such as 0.5, have \"" +
                   ZR_printable(text) + "\"";
        // readScale makes 1.5 into 3 / 2, which is refused here, and 1.0 into 1 / 1, which passes
        // and keeps the size. A whole number has 1 on top and a denominator of at least 1, so it
        // always passes.
        if (chosen.scaleNumerator > chosen.scaleDenominator)
            return "--scale " + text +
                   ": frames are only made smaller; give "
                   "a whole number N for 1/N of their size or a factor below 1 "
                   "such as 0.5";
    }
    if (result.count("max-size")) {
        const std::string text = result["max-size"].as<std::string>();
        const char *end = text.data() + text.size();
        // Parsed straight into maxSize instead of through parseWhole, so from_chars itself refuses
        // a number too large for the type of that field.
        const auto [at, error] = std::from_chars(text.data(), end, chosen.maxSize);
        if (error != std::errc() || at != end || text.empty() || chosen.maxSize < 1)
            return "--max-size needs a whole number of 1 or more, have \"" + ZR_printable(text) +
                   "\"";
    }
    // readScale stores a denominator of 1 or more and maxSize has passed the test above, so an
    // option that was given is non-zero here.
    if (chosen.scaleDenominator && chosen.maxSize)
        return "--scale and --max-size cannot be given together";
    return std::string();
}

// --max-bytes's value: a whole number of 1 or more, with k, M or G after it
// for thousands, millions or billions; false for anything else or a count
// beyond 64 bits.
bool readByteCount(const std::string &text, int64_t &bytes)
{
    int64_t unit = 1;
    std::string digits = text;
    if (!digits.empty()) {
        // Only these exact letters count as units. In 10M the M is taken off and 10 is left to be
        // multiplied by 1000000; a small m stays among the digits and fails in parseWhole, as does
        // the point in 1.5M.
        const char last = digits.back();
        unit = last == 'k' ? ZR_kilo : last == 'M' ? ZR_mega : last == 'G' ? ZR_giga : 1;
        if (unit > 1)
            digits.pop_back();
    }
    int64_t count = 0;
    // Dividing the limit by the unit tests the product before it is formed, so count * unit cannot
    // overflow. bytes is written only on success.
    if (!parseWhole(digits, count) || count < 1 || count > INT64_MAX / unit)
        return false;
    bytes = count * unit;
    return true;
}

// --method, --quality and --max-bytes, and the options that apply to one
// method alone; a message when a value is bad or does not apply.
std::string readMethod(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    using Method = GIF_CodingOptions::Method;
    GIF_CodingOptions &coding = chosen.coding;
    // Kept because it is needed twice: it decides whether --alpha may choose the method, and
    // whether the refusals further down must explain where classic came from.
    const bool methodGiven = result.count("method") > 0;
    if (methodGiven) {
        const std::string method = result["method"].as<std::string>();
        if (!GIF_CodingOptions::methodOfName(method, coding.method))
            return "--method needs classic or preview, have \"" + ZR_printable(method) + "\"";
    } else if (coding.alpha) {
        coding.method = Method::classic;
    }
    // As --alpha without --method has just settled on classic, this refuses only a --method
    // preview typed beside it.
    if (coding.alpha && coding.method == Method::preview)
        return "--alpha needs --method classic: the preview method does not code alpha yet";

    if (result.count("quality")) {
        const std::string quality = result["quality"].as<std::string>();
        int64_t value = 0;
        // The range is tested on the 64-bit value, before the cast below narrows it. The order of
        // the tests keeps isQuality from being asked about a text that did not parse.
        if (!parseWhole(quality, value) || !GIF_CodingOptions::isQuality(value))
            return "--quality needs a whole number from " + GIF_CodingOptions::qualityRange() +
                   ", have \"" + ZR_printable(quality) + "\"";
        coding.quality = int32_t(value);
    }
    if (result.count("max-bytes")) {
        const std::string bytes = result["max-bytes"].as<std::string>();
        if (!readByteCount(bytes, chosen.maxBytes))
            return "--max-bytes needs a whole number of bytes of 1 or more, or of thousands, "
                   "millions or billions with k, M or G after it, have \"" +
                   ZR_printable(bytes) + "\"";
    }

    if (coding.method == Method::classic) {
        // Without --method, only --alpha makes the method classic.
        const std::string because = methodGiven ? "" : " (with --alpha the method is classic)";
        // Both values have been read and checked by now, so a bad number is reported as such even
        // where the option does not apply.
        for (const char *option : {"quality", "max-bytes"})
            if (result.count(option))
                return std::string("--") + option + " applies to --method preview" + because;
    } else if (result.count("tolerance")) {
        // count leaves defaults out, so only a tolerance typed on the command line is refused
        // here, although result holds one in every run.
        return "--tolerance applies to --method classic: the preview method keeps pixels by a "
               "test of its own, steered by --quality";
    } else {
        // The preview method reads none; the node is given the one that
        // changes nothing, as the Python module's previews are.
        coding.tolerance = 0;
    }
    return std::string();
}

// How the GIF is written; a message when a value is bad.
std::string readFileOptions(const cxxopts::ParseResult &result, ZR_Options &chosen)
{
    GIF_CodingOptions &coding = chosen.coding;
    const std::string playback = result["playback"].as<std::string>();
    if (!GIF_CodingOptions::playbackOfName(playback, coding.playback))
        return "--playback needs none, loop or once, have \"" + playback + "\"";

    // The option has a default, so there is a text to check even when the preview method is going
    // to be used.
    const std::string tolerance = result["tolerance"].as<std::string>();
    int64_t value = 0;
    if (!parseWhole(tolerance, value) || !GIF_CodingOptions::isTolerance(value))
        return "--tolerance needs a whole number from " + GIF_CodingOptions::toleranceRange() +
               ", have \"" + tolerance + "\"";
    coding.tolerance = int32_t(value);

    if (const std::string failed = readToggle(result, "crop", coding.crop); !failed.empty())
        return failed;
    if (const std::string failed = readToggle(result, "alpha", coding.alpha); !failed.empty())
        return failed;

    const std::string colours = result["colors"].as<std::string>();
    // The count typed is not kept, only the depth that depthOfColours makes of it. value still
    // holds the tolerance until parseWhole overwrites it, and a text that fails to parse ends the
    // test before it is used.
    if (!parseWhole(colours, value) || !GIF_CodingOptions::depthOfColours(value, coding.depth))
        return "--colors needs " + GIF_CodingOptions::colourCounts() + ", have \"" + colours + "\"";
    // Called any earlier, this would not see the alpha flag yet, and the tolerance it clears for
    // previews would be filled in again by the code above.
    return readMethod(result, chosen);
}

// What the option list cannot show: the pattern forms ZR_FramePattern
// reads, the exit codes main gives and a few whole command lines.
const char *const helpNotes = R"(
File patterns (quote them, or the shell expands $F):
  $F              the frame number as rendered: shot.$F.exr is shot.1001.exr
  $F2 ... $F9     padded to that many digits: $F4 gives 0042 (-042 for -42)
  ${F}, ${F4}     the same, where letters or digits follow: shot${F4}b.exr
  #               four digits, as $F4
  ##, ###, ...    as many digits as there are #, up to nine
  %d, %0Nd        as in printf, N from 1 to 9: %04d gives 0042
  A name without any of these is read for every frame. The ending, in any
  case, picks the reader: .exr OpenEXR, .png PNG, .tif or .tiff TIFF, .jpg
  or .jpeg JPEG; a name without one (shot.$F4) is read as OpenEXR. Any
  other ending is refused.

Exit codes:
  0    the GIF was written and the summary printed
  1    the render failed: a frame missing or unreadable, no file for the
       pattern, the plug-in, the writer (a pipe closed early among its
       faults), memory or the summary
  2    a bad option or value, found before anything is rendered
  129  stopped by SIGHUP (the terminal closed)
  130  stopped by SIGINT
  143  stopped by SIGTERM

Examples:
  Frames 1001 to 1100 of an OpenEXR sequence:
    zembra-render --source 'shot.$F4.exr' --frames 1001-1100 -o shot.gif
  Every second frame, at the rate the OpenEXR files give (or --fps):
    zembra-render --source 'shot.$F4.exr' --frames 1001-1100x2 -o shot.gif
  A PNG sequence at half size, with dithering:
    zembra-render --source 'plate.####.png' --scale 2 --dither -o plate.gif
  A preview 800 pixels on its longer side (800 x 450 of a 1920 x 1080 plate):
    zembra-render --source 'plate.####.png' --max-size 800 -o preview.gif
  Two fifths of the size (768 x 432 of 1920 x 1080):
    zembra-render --source 'shot.$F4.exr' --scale 0.4 -o shot.gif
  The best preview that a chat's limit of 10 MB takes:
    zembra-render --source 'shot.$F4.exr' --max-bytes 10M -o chat.gif
  The classic coding, as the driver codes by default:
    zembra-render --source 'shot.$F4.exr' --method classic -o shot.gif
  Through a view of an OpenColorIO configuration:
    zembra-render --source 'shot.$F4.exr' --ocio studio.ocio \
        --view 'sRGB/Film' -o shot.gif
)";

// Options that take a value are declared as text, numbers included, so that the readers can parse
// them strictly and name the option in their messages. Those without a default, such as fps and
// method, must be asked about with count before they are read, since reading an absent one throws.
// Limits that come from a constant or from GIF_CodingOptions are put into the help from there, so
// the text follows when they change.
cxxopts::Options makeOptions()
{
    cxxopts::Options options("zembra-render",
                             "Renders a frame range through the Zembra driver into one animated "
                             "GIF.\nWith no options it renders the built-in demo to zembra.gif.\n");
    options.custom_help("[options]");
    // clang-format off
    options.add_options()
        ("help", "Show this help and exit")
        ("frames", "Frame range to render, both ends included, as START "
                   "END or START-END, with xN after END for every N-th "
                   "frame: 1001 1100, 1001-1100 or 1001-1100x2 (default: "
                   "every frame of the pattern found on disk; 1 48 for the "
                   "demo)",
         cxxopts::value<std::string>(), "START END")
        ("step", "Every N-th frame of the range, from its first: the same "
                 "as xN after END in --frames, as in 1001-1100x2 (default: "
                 "1, every frame)",
         cxxopts::value<std::string>(), "N")
        ("fps", "Frames per second of the scene (default: the first "
                "frame's framesPerSecond where an OpenEXR file has one, "
                "else 24)",
         cxxopts::value<std::string>(), "N")
        ("source",
         "\"demo\" for the built-in animation, or a pattern of OpenEXR, "
         "PNG, TIFF or JPEG files (see File patterns below), e.g. "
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
         toggle("false"),
         "[=BOOL]")
        ("playback", "loop plays the frames at the scene's rate (--fps) "
                     "forever, once plays them at that rate and stops on "
                     "the last, none gives every frame a delay of 0 and no "
                     "looping, as the driver does by default",
         cxxopts::value<std::string>()->default_value("loop"),
         "none|loop|once")
        ("method", "preview codes for a viewer: fewer bytes where they do "
                   "not show, steered by --quality; classic codes as the "
                   "driver does by default, the files of this renderer "
                   "before preview came (default: preview, or classic with "
                   "--alpha, which the preview method does not code yet)",
         cxxopts::value<std::string>(), "classic|preview")
        ("quality", "For --method preview: " + GIF_CodingOptions::qualityRange() +
                    ", lower for fewer bytes, 100 for the best the colour "
                    "tables can show (default: " +
                    std::to_string(GIF_CodingOptions::defaultQuality) + ")",
         cxxopts::value<std::string>(), "N")
        ("max-bytes", "For --method preview: the file at the best quality, "
                      "at most --quality, that fits in N bytes, found by "
                      "encoding the frames again, at most " +
                      std::to_string(ZR_maxFitEncodes) +
                      " times in all, each reading them again; k, M and "
                      "G after N are decimal (2M is 2000000 bytes), so a "
                      "limit of 10M is met whether it means 10^7 bytes or "
                      "10 MiB. When even quality 1 does not fit, the run "
                      "fails and writes nothing",
         cxxopts::value<std::string>(), "N")
        ("tolerance", "For --method classic: a pixel whose red, green and "
                      "blue each differ by at most N from what the previous "
                      "frame shows is left transparent; " +
                      GIF_CodingOptions::toleranceRange() +
                      ", 0 only for equal colours",
         cxxopts::value<std::string>()->default_value(
             std::to_string(ZR_defaultTolerance)), "N")
        ("crop", "Each frame written as the smallest rectangle holding its "
                 "changed pixels (--crop=false writes whole frames)",
         toggle("true"),
         "[=BOOL]")
        ("alpha", "Pixels whose alpha (the input's plane A) is below one "
                  "half written transparent, so the GIF shows the page "
                  "behind it; frames without an A plane are opaque "
                  "(--alpha=false turns it off). Without --method it "
                  "codes with --method classic",
         toggle("false"),
         "[=BOOL]")
        ("colors", "Colours per frame: " + GIF_CodingOptions::colourCounts(),
         cxxopts::value<std::string>()->default_value(
             std::to_string(GIF_CodingOptions::coloursOf(ZR_defaultCoding().depth))), "N")
        ("threads", "Threads that work at once, N from 1 to " +
                    std::to_string(ZR_maxThreads) +
                    ", shared by reading, decoding, scaling, the colour "
                    "transform and encoding; 1 does all of it on one thread, "
                    "and every N writes the same file (default: the CPUs "
                    "this process may use, by its affinity mask and its "
                    "control group's CPU quota)",
         cxxopts::value<std::string>(), "N")
        ("o,output", "The GIF file to write, or - for standard output "
                     "(a pipe or a file, not a terminal; the summary then "
                     "goes to standard error). A pipe, FIFO or device is "
                     "written as a stream, in place; a file is replaced "
                     "only by a complete new one",
         cxxopts::value<std::string>()->default_value("zembra.gif"), "FILE")
        ("plugin", "The Zembra plug-in library to load (default: the one "
                   "installed or built with this program)",
         cxxopts::value<std::string>(), "PATH");
    // clang-format on
    // clang-format off
    options.add_options("Colour and size")
        ("ocio", "OpenColorIO configuration to view the input through "
                 "(default: the OCIO environment variable)",
         cxxopts::value<std::string>(), "FILE")
        ("colorspace", "Colour space of the input in the configuration "
                       "(default: the one its file rules give the first "
                       "frame's file; when only the default rule matches, "
                       "its scene_linear role for float files (OpenEXR, "
                       "float TIFF), while integer files (PNG, 8- and "
                       "16-bit TIFF, JPEG) are display values, shown as "
                       "they are)",
         cxxopts::value<std::string>(), "NAME")
        ("view", "Display and view of the configuration (default: its "
                 "default display and view)",
         cxxopts::value<std::string>(), "DISPLAY/VIEW")
        ("scale", "Frames made smaller: a whole number N makes each side "
                  "1/N of its size, rounded up, by averaging N x N blocks; a "
                  "factor below 1 such as 0.4 makes each side that part of "
                  "its size, rounded, every pixel the mean of the area it "
                  "covers (0.5 is 2, 0.25 is 4). Means are taken before the "
                  "colour transform, in linear light for scene-linear input",
         cxxopts::value<std::string>(), "N|FACTOR")
        ("max-size", "Frames larger than PIXELS on their longer side made "
                     "smaller: the longer side becomes PIXELS and the shorter "
                     "keeps the aspect, rounded, every pixel the mean of the "
                     "area it covers; not with --scale",
         cxxopts::value<std::string>(), "PIXELS");
    // clang-format on
    return options;
}

}  // namespace

// Ends in one of three actions: ShowHelp with its text, Fail with a message, or Render with the
// options filled in. What cxxopts throws, for instance on an unknown option or a missing value,
// becomes a Fail as well.
ZR_ParsedOptions ZR_parseOptions(int argc, const char *const *argv)
{
    // --frames takes START END as two words, which the option library
    // cannot express: join them into one value before it sees them.
    // START-END is one word; a word whose only '-' is its first character
    // is a negative START, and one that starts with "--" the next option.
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        // Starting above 0 leaves the program name alone. A range already joined, as in
        // --frames=1001-1100, is a single word that does not match and is passed on unchanged at
        // the end of the loop.
        if (i > 0 && word == "--frames") {
            const std::string first = i + 1 < argc ? argv[i + 1] : "";
            // rfind at position 0 tests only the start of the word, so this catches another option
            // standing where the range should be. A single minus passes, as in -5.
            if (first.empty() || first.rfind("--", 0) == 0)
                return failure("--frames needs START END or START-END");
            // The search skips the first character: 1-48 and -5-10 are whole ranges in one word,
            // while -5 is a START that still needs the next word.
            if (first.find('-', 1) != std::string::npos) {
                words.push_back("--frames=" + first);
                // The loop's own increment accounts for --frames itself; this adds the one word
                // used as its value, and the two-word form below adds two.
                i += 1;
                continue;
            }
            // The number of words is tested before argv[i + 2] is read. In "--frames 1001 --fps
            // 24" the next word opens with two dashes, so END is reported missing instead of --fps
            // being taken for it.
            if (i + 2 >= argc || std::string(argv[i + 2]).rfind("--", 0) == 0)
                return failure("--frames " + first + ": " + endMissing);
            // The words 1001 and 1100 become the single word "--frames=1001 1100", and the space
            // inside it is where readFrames splits. An END such as 1100x2 is carried over whole,
            // step included.
            words.push_back("--frames=" + first + " " + argv[i + 2]);
            i += 2;
            continue;
        }
        words.push_back(word);
    }
    // These pointers lead into the strings of words, so they are collected only once words is
    // complete: another push_back could move the strings and leave them dangling. words must also
    // outlive the parse.
    std::vector<const char *> joined;
    for (const std::string &word : words)
        joined.push_back(word.c_str());

    try {
        cxxopts::Options options = makeOptions();
        const cxxopts::ParseResult result = options.parse(int(joined.size()), joined.data());

        ZR_ParsedOptions parsed;
        // Help goes before the checks of single values, so --help beside a bad --fps still shows
        // it. An option unknown to cxxopts has already thrown by then, and a --frames without its
        // words has already returned.
        if (result.count("help")) {
            parsed.action = ZR_ParsedOptions::Action::ShowHelp;
            parsed.text = options.help() + helpNotes;
            return parsed;
        }
        // Words that belong to no option end up here, such as a file name typed without -o.
        // Without this test they would be dropped in silence.
        if (!result.unmatched().empty())
            return failure("unexpected argument \"" + result.unmatched().front() + "\"");

        ZR_Options &chosen = parsed.options;
        if (const std::string failed = readFrames(result, chosen); !failed.empty())
            return failure(failed);

        // The default rate gives every frame a time; a file's rate is
        // checked when it is read (ZR_chooseRate).
        chosen.fpsGiven = result.count("fps") > 0;
        if (chosen.fpsGiven) {
            const std::string fps = result["fps"].as<std::string>();
            if (!parsePositive(fps, chosen.fps))
                return failure("--fps needs a number above 0, have \"" + fps + "\"");
            int badFrame = 0;
            // The range is the one readFrames stored, or the one ZR_Options starts with when
            // --frames was not given. badFrame brings back the frame that the message names.
            if (!ZR_framesHaveTimes(chosen.frameStart, chosen.frameEnd, chosen.frameStep,
                                    chosen.fps, badFrame))
                return failure("--fps " + fps + ": frame " + std::to_string(badFrame) +
                               " has no finite time of its own at that rate");
        }

        chosen.source = result["source"].as<std::string>();
        if (chosen.source.empty())
            return failure("--source needs \"demo\" or a file pattern");
        // Only the verdict is wanted here and the parsed pattern is dropped, so that a malformed
        // one fails as a bad option before files are looked for. ZR_chooseFrames parses
        // chosen.source again for its own use.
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
            return failure("--display needs srgb or raw, have \"" + display + "\"");

        if (const std::string failed = readToggle(result, "dither", chosen.coding.dither);
            !failed.empty())
            return failure(failed);
        if (const std::string failed = readFileOptions(result, chosen); !failed.empty())
            return failure(failed);
        // Without --threads the field keeps the value ZR_Options gave it. With it, count lies
        // between 1 and ZR_maxThreads by the time it is narrowed to an int.
        if (result.count("threads")) {
            const std::string threads = result["threads"].as<std::string>();
            int64_t count = 0;
            if (!parseWhole(threads, count) || count < 1)
                return failure("--threads needs a whole number above 0, have \"" +
                               ZR_printable(threads) + "\"");
            if (count > ZR_maxThreads)
                return failure("--threads " + threads + ": more than the " +
                               std::to_string(ZR_maxThreads) + " threads a render may use");
            chosen.threads = int(count);
        }
        // Stored as typed, with "-" for standard output passed on like any other name; this
        // function does not open or test it.
        chosen.output = result["output"].as<std::string>();
        if (result.count("plugin"))
            chosen.plugin = result["plugin"].as<std::string>();
        if (const std::string failed = readColourAndSize(result, chosen); !failed.empty())
            return failure(failed);

        // Set after the last check, so Render is returned only when no reader had a message.
        parsed.action = ZR_ParsedOptions::Action::Render;
        return parsed;
    } catch (const std::exception &e) {
        // The option library quotes with typographic marks; the renderer's
        // other messages use plain double quotes.
        std::string message = e.what();
        // A message such as Option ‘foo’ does not exist comes out with "foo" in plain quotes. Each
        // mark takes several bytes in the message, hence strlen for the length replaced; the inner
        // loop ends when none is left, as the replacement never contains a mark.
        for (const char *mark : {"\u2018", "\u2019"})
            for (size_t at; (at = message.find(mark)) != std::string::npos;)
                message.replace(at, std::strlen(mark), "\"");
        return failure(message);
    }
}
