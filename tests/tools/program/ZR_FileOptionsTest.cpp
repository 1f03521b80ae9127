#include "ZR_Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Playback = GIF_CodingOptions::Playback;

ZR_ParsedOptions parse(std::vector<const char *> words)
{
    words.insert(words.begin(), "zembra-render");
    return ZR_parseOptions(int(words.size()), words.data());
}

TEST(FileOptions, DefaultsLoopCropAndKeepNearlyUnchangedPixels)
{
    const ZR_ParsedOptions parsed = parse({});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.playback, Playback::loop);
    EXPECT_EQ(parsed.options.coding.tolerance, ZR_defaultTolerance);
    EXPECT_TRUE(parsed.options.coding.crop);
    EXPECT_EQ(GIF_CodingOptions::coloursOf(parsed.options.coding.depth), 256);
}

struct FileCase {
    const char *caseName;
    std::vector<const char *> words;
    Playback playback;
    int tolerance;
    bool crop;
    int colours;
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.caseName; }

class FileOptionsValues : public testing::TestWithParam<FileCase> {};

TEST_P(FileOptionsValues, ReachTheirFields)
{
    const FileCase &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.playback, c.playback);
    EXPECT_EQ(parsed.options.coding.tolerance, c.tolerance);
    EXPECT_EQ(parsed.options.coding.crop, c.crop);
    EXPECT_EQ(GIF_CodingOptions::coloursOf(parsed.options.coding.depth), c.colours);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FileOptionsValues,
    testing::Values(
        FileCase{"NodeDefaults",
                 {"--playback", "none", "--tolerance", "0", "--crop=false", "--colors", "256"},
                 Playback::none,
                 0,
                 false,
                 256},
        FileCase{"Once", {"--playback=once"}, Playback::once, ZR_defaultTolerance, true, 256},
        FileCase{"LargestTolerance", {"--tolerance", "255"}, Playback::loop, 255, true, 256},
        FileCase{
            "CropBare", {"--crop=0", "--crop"}, Playback::loop, ZR_defaultTolerance, true, 256},
        FileCase{"FewestColours", {"--colors", "4"}, Playback::loop, ZR_defaultTolerance, true, 4},
        FileCase{
            "SixtyFourColours", {"--colors=64"}, Playback::loop, ZR_defaultTolerance, true, 64}),
    [](const testing::TestParamInfo<FileCase> &info) { return info.param.caseName; });

struct BadFileLine {
    const char *caseName;
    std::vector<const char *> words;
    const char *want;
};

void PrintTo(const BadFileLine &c, std::ostream *os) { *os << c.caseName; }

class FileOptionsRefusal : public testing::TestWithParam<BadFileLine> {};

TEST_P(FileOptionsRefusal, GiveOneLineAndExitCodeTwo)
{
    const BadFileLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    EXPECT_EQ(parsed.exitCode(), 2);
    EXPECT_EQ(parsed.text, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileOptionsRefusal,
    testing::Values(
        BadFileLine{"UnknownPlayback",
                    {"--playback", "forever"},
                    "--playback needs none, loop or once, have \"forever\" (see --help)"},
        BadFileLine{"ToleranceAboveTheLargest",
                    {"--tolerance", "256"},
                    "--tolerance needs a whole number from 0 to 255, have \"256\" (see --help)"},
        BadFileLine{"NegativeTolerance",
                    {"--tolerance=-1"},
                    "--tolerance needs a whole number from 0 to 255, have \"-1\" (see --help)"},
        BadFileLine{"ColoursNotAPowerOfTwo",
                    {"--colors", "100"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"100\" (see --help)"},
        BadFileLine{"ColoursBelowFour",
                    {"--colors", "2"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"2\" (see --help)"},
        BadFileLine{"ColoursAboveTheTable",
                    {"--colors", "512"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"512\" (see --help)"},
        BadFileLine{"CropNeitherTrueNorFalse",
                    {"--crop=maybe"},
                    "--crop needs true, t, 1, false, f or 0, have \"maybe\" (see --help)"},
        BadFileLine{"CropEmpty",
                    {"--crop="},
                    "--crop needs true, t, 1, false, f or 0, have \"\" (see --help)"},
        BadFileLine{"DitherNeitherTrueNorFalse",
                    {"--dither=yes"},
                    "--dither needs true, t, 1, false, f or 0, have \"yes\" (see --help)"}),
    [](const testing::TestParamInfo<BadFileLine> &info) { return info.param.caseName; });

}  // namespace
