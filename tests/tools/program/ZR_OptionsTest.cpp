#include "ZR_Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ZR_ParsedOptions
parse(std::vector<const char *> words)
{
    words.insert(words.begin(), "zembra-render");
    return ZR_parseOptions(int(words.size()), words.data());
}

TEST(Options, NoneRenderTheDemo)
{
    const ZR_ParsedOptions parsed = parse({});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.exitCode(), 0);
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.frameStart, 1);
    EXPECT_EQ(o.frameEnd, 48);
    EXPECT_EQ(o.fps, 24.0);
    EXPECT_EQ(o.source, "demo");
    EXPECT_EQ(o.plane, "C");
    EXPECT_EQ(o.display, ZR_Display::Srgb);
    EXPECT_FALSE(o.dither);
    EXPECT_EQ(o.output, "zembra.gif");
    EXPECT_EQ(o.plugin, "");
}

TEST(Options, EveryOptionReachesItsField)
{
    const ZR_ParsedOptions parsed =
        parse({"--frames", "-2", "30", "--fps", "12.5", "--source",
               "shot.$F4.exr", "--plane", "diffuse", "--display", "raw",
               "--dither", "-o", "out.gif", "--plugin", "/opt/ROP_Zembra.so"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.frameStart, -2);
    EXPECT_EQ(o.frameEnd, 30);
    EXPECT_EQ(o.fps, 12.5);
    EXPECT_EQ(o.source, "shot.$F4.exr");
    EXPECT_EQ(o.plane, "diffuse");
    EXPECT_EQ(o.display, ZR_Display::Raw);
    EXPECT_TRUE(o.dither);
    EXPECT_EQ(o.output, "out.gif");
    EXPECT_EQ(o.plugin, "/opt/ROP_Zembra.so");
}

TEST(Options, LongFormsWithEqualsSigns)
{
    const ZR_ParsedOptions parsed =
        parse({"--output=a.gif", "--display=srgb", "--frames", "5", "5"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.output, "a.gif");
    EXPECT_EQ(parsed.options.frameStart, 5);
    EXPECT_EQ(parsed.options.frameEnd, 5);
}

TEST(Options, LongestRangeIsTaken)
{
    const ZR_ParsedOptions parsed = parse({"--frames", "2147383648", "2147483647"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.frameCount(), ZR_maxFrameCount);
}

struct RangeCase {
    const char *caseName;
    std::vector<const char *> words;
    int start, end;
};

void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.caseName; }

class OptionsFrames : public testing::TestWithParam<RangeCase> {
};

// The options after the range still count: a range form that took one word
// too many would leave --fps unread or make it a frame number.
TEST_P(OptionsFrames, TakeEitherForm)
{
    std::vector<const char *> words = GetParam().words;
    words.insert(words.end(), {"--fps", "12"});
    const ZR_ParsedOptions parsed = parse(words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.frameStart, GetParam().start);
    EXPECT_EQ(parsed.options.frameEnd, GetParam().end);
    EXPECT_TRUE(parsed.options.framesGiven);
    EXPECT_EQ(parsed.options.fps, 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OptionsFrames,
    testing::Values(RangeCase{"TwoWords", {"--frames", "1001", "1100"}, 1001, 1100},
                    RangeCase{"Dash", {"--frames", "1001-1100"}, 1001, 1100},
                    RangeCase{"DashWithEquals", {"--frames=1001-1100"}, 1001, 1100},
                    RangeCase{"DashOneFrame", {"--frames", "7-7"}, 7, 7},
                    RangeCase{"NegativeWords", {"--frames", "-5", "-1"}, -5, -1},
                    RangeCase{"NegativeStartWord", {"--frames", "-1100", "1100"}, -1100, 1100},
                    RangeCase{"DashFromNegative", {"--frames", "-5-3"}, -5, 3},
                    RangeCase{"DashBothNegative", {"--frames", "-5--1"}, -5, -1}),
    [](const testing::TestParamInfo<RangeCase> &info) { return info.param.caseName; });

struct Toggle {
    const char *caseName;
    std::vector<const char *> words;
    bool want;
};

void PrintTo(const Toggle &c, std::ostream *os) { *os << c.caseName; }

class OptionsDither : public testing::TestWithParam<Toggle> {
};

TEST_P(OptionsDither, FollowsTheValue)
{
    const ZR_ParsedOptions parsed = parse(GetParam().words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.dither, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OptionsDither,
    testing::Values(Toggle{"Absent", {}, false}, Toggle{"Bare", {"--dither"}, true},
                    Toggle{"True", {"--dither=true"}, true},
                    Toggle{"One", {"--dither=1"}, true},
                    Toggle{"False", {"--dither=false"}, false},
                    Toggle{"Zero", {"--dither=0"}, false},
                    Toggle{"CapitalTrue", {"--dither=True"}, true},
                    Toggle{"LetterF", {"--dither=F"}, false},
                    Toggle{"LastWins", {"--dither", "--dither=0"}, false}),
    [](const testing::TestParamInfo<Toggle> &info) { return info.param.caseName; });

TEST(Options, HelpShowsEveryOption)
{
    const ZR_ParsedOptions parsed = parse({"--help"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::ShowHelp);
    EXPECT_EQ(parsed.exitCode(), 0);
    for (const char *option : {"--help", "--frames START END", "--fps", "--source",
                               "--plane", "--display", "--dither", "-o, --output",
                               "--plugin"})
        EXPECT_NE(parsed.text.find(option), std::string::npos)
            << "help has no " << option;
}

TEST(Options, HelpShowsPatternFormsExitCodesAndExamples)
{
    const std::string help = parse({"--help"}).text;
    for (const char *shown :
         {"$F ", "$F2 ... $F9", "${F}, ${F4}", "#  ", "##, ###", "%d, %0Nd", "%04d", ".exr",
          ".png", ".tif", ".tiff", ".jpg", ".jpeg", "\n  0 ", "\n  1 ", "\n  2 ", "\n  129 ", "\n  130 ",
          "\n  143 ", "SIGHUP", "SIGINT", "SIGTERM", "--frames 1001-1100", "--scale 2 --dither",
          "--ocio studio.ocio", "--view 'sRGB/Film'"})
        EXPECT_NE(help.find(shown), std::string::npos) << "help has no \"" << shown << "\"";
}

struct BadLine {
    const char *caseName;
    std::vector<const char *> words;
    const char *want;
};

void PrintTo(const BadLine &c, std::ostream *os) { *os << c.caseName; }

class OptionsRefusal : public testing::TestWithParam<BadLine> {
};

TEST_P(OptionsRefusal, GiveOneLineAndAFailingExitCode)
{
    const BadLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    EXPECT_NE(parsed.exitCode(), 0);
    EXPECT_EQ(parsed.text, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsRefusal,
    testing::Values(
        BadLine{"FramesWithoutValues", {"--frames"},
                "--frames needs START END or START-END (see --help)"},
        BadLine{"FramesFollowedByAnOption", {"--frames", "--fps", "12"},
                "--frames needs START END or START-END (see --help)"},
        BadLine{"FramesWithOneValue", {"--frames", "3"},
                "--frames 3: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesWithOneValueBeforeAnOption", {"--frames", "3", "--fps", "12"},
                "--frames 3: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesNotWhole", {"--frames", "1", "4.5"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"1 4.5\" (see --help)"},
        BadLine{"FramesNotNumbers", {"--frames", "a", "b"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"a b\" (see --help)"},
        BadLine{"FramesJoined", {"--frames=1"},
                "--frames 1: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesBackwards", {"--frames", "10", "2"},
                "--frames 10 2: START comes after END (see --help)"},
        BadLine{"FramesDashWithoutEnd", {"--frames", "1001-"},
                "--frames 1001-: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesNegativeStartAlone", {"--frames", "-1100"},
                "--frames -1100: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesDashBackwards", {"--frames", "1100-1001"},
                "--frames 1100-1001: START comes after END (see --help)"},
        BadLine{"FramesDashNotNumbers", {"--frames", "a-b"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"a-b\" (see --help)"},
        BadLine{"FramesDashThreeNumbers", {"--frames", "1-2-3"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"1-2-3\" (see --help)"},
        BadLine{"FramesDashWiderThanAnInt", {"--frames=1-2147483648"},
                "--frames 1-2147483648: frame numbers run from -2147483648 to 2147483647 "
                "(see --help)"},
        BadLine{"FramesDashOneTooMany", {"--frames", "1-100001"},
                "--frames 1-100001: 100001 frames, more than the 100000 a render can have "
                "(see --help)"},
        BadLine{"FpsZero", {"--fps", "0"},
                "--fps needs a number above 0, have \"0\" (see --help)"},
        BadLine{"FpsText", {"--fps", "fast"},
                "--fps needs a number above 0, have \"fast\" (see --help)"},
        BadLine{"FpsInfinite", {"--fps", "inf"},
                "--fps needs a number above 0, have \"inf\" (see --help)"},
        BadLine{"DisplayUnknown", {"--display", "linear"},
                "--display needs srgb or raw, have \"linear\" (see --help)"},
        BadLine{"EmptyPlane", {"--plane", ""},
                "--plane needs a plane name (see --help)"},
        BadLine{"EmptySource", {"--source="},
                "--source needs \"demo\" or a file pattern (see --help)"},
        BadLine{"StrayArgument", {"shot.exr"},
                "unexpected argument \"shot.exr\" (see --help)"},
        BadLine{"FramesWiderThanAnInt", {"--frames", "-2147483649", "1"},
                "--frames -2147483649 1: frame numbers run from -2147483648 to "
                "2147483647 (see --help)"},
        BadLine{"FramesWholeIntRange", {"--frames", "-2147483648", "2147483647"},
                "--frames -2147483648 2147483647: 4294967296 frames, more than "
                "the 100000 a render can have (see --help)"},
        BadLine{"FramesEndless", {"--frames", "0", "2147483647"},
                "--frames 0 2147483647: 2147483648 frames, more than the 100000 "
                "a render can have (see --help)"},
        BadLine{"FramesOneTooMany", {"--frames", "1", "100001"},
                "--frames 1 100001: 100001 frames, more than the 100000 a render "
                "can have (see --help)"},
        BadLine{"FpsWithoutFiniteTimes", {"--fps", "1e-310", "--frames", "1", "3"},
                "--fps 1e-310: frame 2 has no finite time of its own at that rate "
                "(see --help)"},
        BadLine{"FpsTooSlowForTheRange", {"--fps", "1e-305", "--frames", "1", "2000"},
                "--fps 1e-305: frame 1799 has no finite time of its own at that "
                "rate (see --help)"},
        BadLine{"SourcePatternBad", {"--source", "shot.$G.exr"},
                "--source: bad frame pattern \"shot.$G.exr\": unknown variable "
                "\"$G\" (use $F, or $F2 to $F9 for padded numbers) (see --help)"}),
    [](const testing::TestParamInfo<BadLine> &info) {
        return info.param.caseName;
    });

// The option library words these itself; what matters is one line naming the
// option and no exception.
struct LibraryRefusal {
    const char *caseName;
    std::vector<const char *> words;
    const char *named;
};

void PrintTo(const LibraryRefusal &c, std::ostream *os) { *os << c.caseName; }

class OptionsLibraryRefusal : public testing::TestWithParam<LibraryRefusal> {
};

TEST_P(OptionsLibraryRefusal, NameTheOption)
{
    const LibraryRefusal &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    EXPECT_NE(parsed.exitCode(), 0);
    EXPECT_NE(parsed.text.find(c.named), std::string::npos) << parsed.text;
    EXPECT_EQ(parsed.text.find('\n'), std::string::npos) << parsed.text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsLibraryRefusal,
    testing::Values(LibraryRefusal{"UnknownLong", {"--fsp", "12"}, "fsp"},
                    LibraryRefusal{"UnknownShort", {"-x"}, "x"},
                    LibraryRefusal{"OutputWithoutFile", {"-o"}, "o"},
                    LibraryRefusal{"DitherWithValue", {"--dither=maybe"}, "maybe"}),
    [](const testing::TestParamInfo<LibraryRefusal> &info) {
        return info.param.caseName;
    });

TEST(Options, ThreadsTakeAWholeNumberAboveZero)
{
    EXPECT_EQ(parse({}).options.threads, 0) << "the CPUs the process may use by default";
    const ZR_ParsedOptions eight = parse({"--threads", "8"});
    ASSERT_EQ(eight.action, ZR_ParsedOptions::Action::Render) << eight.text;
    EXPECT_EQ(eight.options.threads, 8);
    EXPECT_NE(parse({"--help"}).text.find("--threads"), std::string::npos);
    for (const char *bad : {"0", "-2", "two", "1.5", ""}) {
        const ZR_ParsedOptions parsed = parse({"--threads", bad});
        EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail) << bad;
        EXPECT_EQ(parsed.text, std::string("--threads needs a whole number above 0, have \"") +
                                   bad + "\" (see --help)");
    }
}

TEST(OptionsColourAndSize, ReachTheirFields)
{
    const ZR_ParsedOptions parsed =
        parse({"--ocio", "studio.ocio", "--colorspace", "ACEScg", "--view",
               "sRGB/Film", "--max-size", "320"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.ocio, "studio.ocio");
    EXPECT_EQ(o.colourSpace, "ACEScg");
    EXPECT_EQ(o.view, "sRGB/Film");
    EXPECT_EQ(o.scale, 0);
    EXPECT_EQ(o.maxSize, 320);
    EXPECT_EQ(parse({"--scale", "3"}).options.scale, 3);

    const ZR_Options defaults = parse({}).options;
    EXPECT_EQ(defaults.ocio, "");
    EXPECT_EQ(defaults.colourSpace, "");
    EXPECT_EQ(defaults.view, "");
    EXPECT_EQ(defaults.scale, 0);
    EXPECT_EQ(defaults.maxSize, 0);
}

class OptionsColourAndSizeRefusal : public testing::TestWithParam<BadLine> {
};

TEST_P(OptionsColourAndSizeRefusal, GiveOneLineAndExitCodeTwo)
{
    const BadLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    EXPECT_EQ(parsed.exitCode(), 2);
    EXPECT_EQ(parsed.text, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsColourAndSizeRefusal,
    testing::Values(
        BadLine{"ScaleZero", {"--scale", "0"},
                "--scale needs a whole number of 1 or more, have \"0\" (see --help)"},
        BadLine{"ScaleNegative", {"--scale", "-2"},
                "--scale needs a whole number of 1 or more, have \"-2\" (see --help)"},
        BadLine{"ScaleFraction", {"--scale", "1.5"},
                "--scale needs a whole number of 1 or more, have \"1.5\" (see --help)"},
        BadLine{"MaxSizeZero", {"--max-size", "0"},
                "--max-size needs a whole number of 1 or more, have \"0\" (see --help)"},
        BadLine{"ScaleAndMaxSize", {"--scale", "2", "--max-size", "100"},
                "--scale and --max-size cannot be given together (see --help)"},
        BadLine{"EmptyConfig", {"--ocio="},
                "--ocio needs a configuration file (see --help)"},
        BadLine{"EmptyColourSpace", {"--colorspace="},
                "--colorspace needs a colour space name (see --help)"},
        BadLine{"EmptyView", {"--view="}, "--view needs DISPLAY/VIEW (see --help)"}),
    [](const testing::TestParamInfo<BadLine> &info) { return info.param.caseName; });

}  // namespace
