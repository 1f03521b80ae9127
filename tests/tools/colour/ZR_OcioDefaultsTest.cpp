// The input colour space a render through OpenColorIO takes without
// --colorspace: the configuration's file rules, else the files' own values,
// as zembra-render runs and its summary names it.

#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

namespace {

using Levels = std::array<int, 3>;

// The test configuration's colour spaces, followed by hand for the two flat
// pictures every case has, shown as the levels floor(v x 256), 255 from 1:
// - the PNG and integer TIFF (0.6, 0.2, 0.4), 8-bit (153, 51, 102) and
//   16-bit (39321, 13107, 26214): as display values (153, 51, 102); taken
//   as "halved" the reference is (0.3, 0.1, 0.2) and "graded" makes it
//   (0.6, 0.05, 0.45) squared, (0.36, 0.0025, 0.2025): (92, 0, 51); taken as
//   "linear", (1.2, 0.1, 0.65) squared, (1.44, 0.01, 0.4225): (255, 2, 108);
// - the float OpenEXR and TIFF (0.3, 0.6, 0.1): taken as "linear",
//   (0.6, 0.3, 0.35) squared, (0.36, 0.09, 0.1225): (92, 23, 31); taken as
//   "halved", (0.3, 0.15, 0.3) squared, (0.09, 0.0225, 0.09): (23, 5, 23).
constexpr Levels displayValues{153, 51, 102};
// Only a value's whole part after the multiplication by 256 counts: 0.36 gives 92.16 and so 92,
// 0.0025 gives 0.64 and so 0, 0.2025 gives 51.84 and so 51.
constexpr Levels integerHalved{92, 0, 51};
// Red comes out of the view as 1.44, above 1, so it is held at 255 instead of wrapping; 0.01 gives
// 2.56 and so 2, 0.4225 gives 108.16 and so 108.
constexpr Levels integerLinear{255, 2, 108};
constexpr Levels floatLinear{92, 23, 31};
// Differs from floatLinear in all three components, so a float picture read in the wrong space
// cannot pass by chance in one of them.
constexpr Levels floatHalved{23, 5, 23};

// The pattern takes any name, so the extension alone decides and a TIFF or OpenEXR file falls
// through to the default rule. Like the other rules it is indented as a list item and ends in a
// newline, so that rules can be joined and put ahead of the default one.
const char pngRule[] = "  - !<Rule> {name: pngs, colorspace: halved, pattern: \"*\", "
                       "extension: png}\n";
// Also serves the integer file test below, where it must match none of the files read: the
// configuration then has a rule of its own, yet the PNG, TIFF and JPEG still go without.
const char exrRule[] = "  - !<Rule> {name: exrs, colorspace: halved, pattern: \"*\", "
                       "extension: exr}\n";
// Backtracks without end against any path, which holds no "#".
const char backtrackingRule[] = "  - !<Rule> {name: slow, colorspace: linear, regex: "
                                "\"(.+)+#\"}\n";
// Matches plate.1.png but not plate.2.png. Frame 2 can come out as "halved" only if the space
// found for the first frame is kept for the whole sequence.
const char firstFrameRule[] = "  - !<Rule> {name: firsts, colorspace: halved, pattern: "
                              "\"*plate.1\", extension: png}\n";

// The summary's regular expression spells this size out as "8x4", so the two must change together.
constexpr uint32_t width = 8, height = 4;

// The samples of a whole picture, three after another for each pixel, 8 x 4 x 3 = 96 in all. The
// value is in the units the file stores, such as 153 for 8 bits, 39321 for 16 bits and 0.3 for
// float, since nothing is scaled here.
std::vector<float> flat(std::array<float, 3> value)
{
    std::vector<float> stored;
    for (uint32_t p = 0; p < width * height; ++p)
        stored.insert(stored.end(), value.begin(), value.end());
    return stored;
}

// Frames 1 and 2 of every sequence the cases read.
void writeInputs(const ZR_TestFolder &folder)
{
    const ZR_TestImageKind png{"", ZR_TestImageKind::Png, 3, 8};
    // The 16-bit values are the 8-bit ones times 257 (153 x 257 = 39321), and 39321 / 65535 and
    // 153 / 255 are both 0.6. Both depths therefore stand for the same colour and can share one
    // set of expected levels.
    const ZR_TestImageKind tiff16{"", ZR_TestImageKind::Tiff, 3, 16};
    const ZR_TestImageKind tiff8{"", ZR_TestImageKind::Tiff, 3, 8};
    const ZR_TestImageKind floatTiff{"", ZR_TestImageKind::Tiff, 3, 32};
    std::vector<ZR_TestChannel> channels;
    // Each channel's function captures its own value by copy, so it stays valid after the loop and
    // gives the same value at every pixel.
    for (int k = 0; k < 3; ++k)
        channels.push_back(
            {std::string(1, "RGB"[k]), Imf::FLOAT,
             [v = std::array<float, 3>{0.3f, 0.6f, 0.1f}[size_t(k)]](int, int) { return v; }});
    // Both frames of a sequence hold the same picture, so a difference between them on screen
    // comes from how the frame was read and not from its contents.
    for (int frame = 1; frame <= 2; ++frame) {
        const std::string n = std::to_string(frame);
        ZR_writeTestImage(folder.file("plate." + n + ".png"), png, width, height,
                          flat({153, 51, 102}));
        ZR_writeTestImage(folder.file("scan." + n + ".tif"), tiff16, width, height,
                          flat({39321, 13107, 26214}));
        ZR_writeTestExr(folder.file("shot." + n + ".exr"),
                        box(0, 0, int(width) - 1, int(height) - 1), channels);
    }
    // A sequence of both kinds of values.
    ZR_writeTestImage(folder.file("mixed.1.tif"), floatTiff, width, height,
                      flat({0.3f, 0.6f, 0.1f}));
    // Frame 2 holds integers where frame 1 holds floats, so one render has to choose the input
    // space by the values of each frame.
    ZR_writeTestImage(folder.file("mixed.2.tif"), tiff8, width, height, flat({153, 51, 102}));
}

// One run of the program and what it must show and say. The expected levels are given per frame,
// because the mixed sequence ends up with a different colour in each.
struct DefaultCase {
    const char *caseName;
    // The test configuration's file rules ahead of the default one.
    std::string rules;
    // After "--frames 1 2 --ocio CONFIG -o OUT"; "FOLDER/" as the folder.
    std::vector<std::string> arguments;
    // The screen after frames 1 and 2.
    Levels want[2];
    // What the summary ends with after "after the last frame"; empty when
    // no input space is named.
    std::string input;
};

// GoogleTest finds this by argument type and prints the case's name in its messages instead of the
// bytes of the struct.
void PrintTo(const DefaultCase &c, std::ostream *os) { *os << c.caseName; }

class OcioDefaults : public RenderProgram, public testing::WithParamInterface<DefaultCase> {};

// Puts a backslash before each character that has a meaning in a regular expression, so that paths
// and summaries match literally: "out.gif" becomes "out\.gif", and the brackets of "(scene_linear
// role)" no longer open a group. In the replacement, "$&" stands for the character matched.
std::string escapedForRegex(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Checks the choice of input space twice over: by the summary, which names the space and why it
// was taken, and by the pixels of the GIF, which show that the space named was really the one
// applied.
TEST_P(OcioDefaults, TakesTheInputSpaceTheRulesOrTheValuesGive)
{
    const DefaultCase &c = GetParam();
    writeInputs(folder);
    // The case's rules go into the configuration itself, and the role scene_linear is kept, since
    // the float cases without a matching rule fall back on it.
    ZR_writeOcioTestConfig(folder.file("config.ocio"), true, c.rules);
    const std::string gif = folder.file("out.gif");
    // Whole frames, each coded exactly, so that every frame shows its levels.
    std::vector<std::string> arguments = {"--frames",
                                          "1",
                                          "2",
                                          "--ocio",
                                          folder.file("config.ocio"),
                                          "--method",
                                          "classic",
                                          "--playback",
                                          "none",
                                          "--tolerance",
                                          "0",
                                          "--crop=false",
                                          "-o",
                                          gif};
    // The case's own arguments come last. The seven characters of "FOLDER/" are cut off and the
    // rest is resolved in the test's folder, so "FOLDER/plate.$F.png" keeps its "$F" for the
    // program to fill in; an argument such as "linear" passes unchanged.
    for (const std::string &argument : c.arguments)
        arguments.push_back(argument.rfind("FOLDER/", 0) == 0 ? folder.file(argument.substr(7))
                                                              : argument);
    const ProgramRun r = run(arguments);
    // Nothing after this means much without a finished GIF, so a failed run ends the test here and
    // shows what the program printed.
    ASSERT_EQ(r.exitCode, 0) << describe(r);

    // The match covers the whole output, so an extra line or a warning on standard output fails
    // too. Size and times vary from run to run and are matched by form only. With an empty input
    // the line must end right after "the last frame", which proves that no space is named.
    EXPECT_TRUE(std::regex_match(
        r.out,
        std::regex(
            escapedForRegex(gif) +
            R"(: 2 frames \(1 to 2\), 8x4, delay 0, once, \d+ bytes, \d+\.\d\d s, \d+\.\d\d s )"
            R"(after the last frame)" +
            escapedForRegex(c.input.empty() ? "" : ", " + c.input) + "\n")))
        << "have \"" << r.out << "\", want it to end with \"" << c.input << "\"";

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    // Must hold before the loop, which indexes both the decoded frames and the two expected
    // colours by f.
    ASSERT_EQ(file.frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        // What a viewer would see after this frame, as three bytes a pixel for the full 8x4
        // picture, rather than what the frame itself stores.
        const std::vector<uint8_t> &screen = file.frames[f].screen;
        ASSERT_EQ(screen.size(), size_t(width * height * 3));
        for (size_t p = 0; p < screen.size() / 3; ++p)
            for (size_t k = 0; k < 3; ++k)
                ASSERT_EQ(int(screen[p * 3 + k]), c.want[f][k])
                    << "frame " << f + 1 << ", pixel " << p << ", component " << k;
    }
}

// The cases go in contrasts. The same PNG is read without a rule, with one, and with --colorspace
// over the rule, each giving other levels. pngRule stays in place for the TIFF and OpenEXR cases
// to show that a rule for another extension changes nothing. In the backtracking case the matching
// rule comes first, so the search must stop there: trying the slow expression as well would keep
// the run from ending.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcioDefaults,
    testing::Values(DefaultCase{"PngWithoutARuleIsDisplayValues",
                                "",
                                {"--source", "FOLDER/plate.$F.png"},
                                {displayValues, displayValues},
                                "input display values (integer values)"},
                    DefaultCase{"PngOfARule",
                                pngRule,
                                {"--source", "FOLDER/plate.$F.png"},
                                {integerHalved, integerHalved},
                                "input \"halved\" (file rule \"pngs\")"},
                    DefaultCase{"RuleAheadOfOneThatBacktracks",
                                std::string(pngRule) + backtrackingRule,
                                {"--source", "FOLDER/plate.$F.png"},
                                {integerHalved, integerHalved},
                                "input \"halved\" (file rule \"pngs\")"},
                    DefaultCase{"SixteenBitTiffWithoutARuleIsDisplayValues",
                                pngRule,
                                {"--source", "FOLDER/scan.$F.tif"},
                                {displayValues, displayValues},
                                "input display values (integer values)"},
                    DefaultCase{"ExrWithoutARuleIsSceneLinear",
                                pngRule,
                                {"--source", "FOLDER/shot.$F.exr"},
                                {floatLinear, floatLinear},
                                "input \"linear\" (scene_linear role)"},
                    DefaultCase{"ExrOfARule",
                                exrRule,
                                {"--source", "FOLDER/shot.$F.exr"},
                                {floatHalved, floatHalved},
                                "input \"halved\" (file rule \"exrs\")"},
                    DefaultCase{"ColourSpaceOverTheRule",
                                pngRule,
                                {"--source", "FOLDER/plate.$F.png", "--colorspace", "linear"},
                                {integerLinear, integerLinear},
                                "input \"linear\" (--colorspace)"},
                    DefaultCase{"RuleOfTheFirstFrameForAll",
                                firstFrameRule,
                                {"--source", "FOLDER/plate.$F.png"},
                                {integerHalved, integerHalved},
                                "input \"halved\" (file rule \"firsts\")"},
                    DefaultCase{
                        "FloatAndIntegerTiffFrames",
                        "",
                        {"--source", "FOLDER/mixed.$F.tif"},
                        {floatLinear, displayValues},
                        "input \"linear\" (scene_linear role) for float values, display values "
                        "for integer values"},
                    DefaultCase{"RawTakesNoInputSpace",
                                pngRule,
                                {"--source", "FOLDER/plate.$F.png", "--display", "raw"},
                                {displayValues, displayValues},
                                ""}),
    [](const testing::TestParamInfo<DefaultCase> &info) { return info.param.caseName; });

// Display values with a configuration and no rule are what the render
// without one shows, byte for byte, for every kind of integer file.
struct IntegerKind {
    const char *caseName;
    // A file name within the test's folder, with "$F" for the frame number.
    const char *pattern;
};

void PrintTo(const IntegerKind &c, std::ostream *os) { *os << c.caseName; }

// A fixture of its own, because its parameter is a kind of file and not a full case with expected
// colours: here one run is the measure for the other.
class OcioDefaultsIntegerFile : public RenderProgram,
                                public testing::WithParamInterface<IntegerKind> {};

TEST_P(OcioDefaultsIntegerFile, ShowsWhatTheRenderWithoutAConfigurationShows)
{
    writeInputs(folder);
    // A gradient gives the comparison many colours to differ in, where a flat picture has one. For
    // p up to 31 the components stay within 40 to 71, 200 down to 107 and 0 to 217, so none wraps
    // around in its byte.
    std::vector<uint8_t> samples;
    for (uint32_t p = 0; p < width * height; ++p)
        samples.insert(samples.end(), {uint8_t(40 + p), uint8_t(200 - p * 3), uint8_t(p * 7)});
    for (const char *n : {"1", "2"})
        ZR_writeTestJpeg(folder.file(std::string("photo.") + n + ".jpg"), {"", 3}, width, height,
                         samples);
    ZR_writeOcioTestConfig(folder.file("config.ocio"), true, exrRule);
    // Shared by both runs, so that they differ in nothing but the configuration and the name of
    // the output.
    const std::vector<std::string> common = {"--frames", "1", "2", "--source",
                                             folder.file(GetParam().pattern)};
    const ProgramRun without = run(with(common, {"-o", folder.file("without.gif")}));
    ASSERT_EQ(without.exitCode, 0) << describe(without);
    const ProgramRun through =
        run(with(common, {"--ocio", folder.file("config.ocio"), "-o", folder.file("with.gif")}));
    ASSERT_EQ(through.exitCode, 0) << describe(through);
    // Compares the complete files, so palettes, timing and coding must agree as well as the
    // pixels. No expected levels are needed, which lets the lossy JPEG take part.
    EXPECT_EQ(contents(folder.file("with.gif")), contents(folder.file("without.gif")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OcioDefaultsIntegerFile,
                         testing::Values(IntegerKind{"Png", "plate.$F.png"},
                                         IntegerKind{"SixteenBitTiff", "scan.$F.tif"},
                                         IntegerKind{"Jpeg", "photo.$F.jpg"}),
                         [](const testing::TestParamInfo<IntegerKind> &info) {
                             return info.param.caseName;
                         });

}  // namespace
