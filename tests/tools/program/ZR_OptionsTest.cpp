/*
 * Checks how command-line words become a ZR_ParsedOptions: the action to take, the option values,
 * the exit code and the text to print. The tests hand their words to one helper, which puts a
 * program name in front and calls the parser, so no process is started and no frame is rendered.
 * Accepted lines are compared field by field, after an assertion that the action is Render.
 * Refused lines are compared with the whole message where the program words it, and only searched
 * for a telling part where the option library does. Tables of cases drive the parameterised
 * suites, and the help text is also held against the option table of the tools README.
 */
#include "ZR_Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the words as a user would type them after the program name. The vector is taken by value,
// so the insertion below never alters a case table; only the pointers are copied, and the texts
// they point to must outlive the call, as string literals do.
ZR_ParsedOptions parse(std::vector<const char *> words)
{
    // The first element stands for argv[0]. Without it the first real word would sit in the place
    // of the program name and not be read as an option.
    words.insert(words.begin(), "zembra-render");
    return ZR_parseOptions(int(words.size()), words.data());
}

TEST(Options, NoneRenderTheDemo)
{
    const ZR_ParsedOptions parsed = parse({});
    // An assertion, not an expectation: after a refusal the fields say nothing useful, so the test
    // stops here and prints the parser's message as the reason.
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.exitCode(), 0);
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.frameStart, 1);
    EXPECT_EQ(o.frameEnd, 48);
    EXPECT_EQ(o.frameStep, 1);
    EXPECT_EQ(o.fps, 24.0);
    EXPECT_FALSE(o.fpsGiven) << "an OpenEXR sequence may have a rate of its own";
    EXPECT_EQ(o.source, "demo");
    EXPECT_EQ(o.plane, "C");
    EXPECT_EQ(o.display, ZR_Display::Srgb);
    EXPECT_FALSE(o.coding.dither);
    EXPECT_EQ(o.output, "zembra.gif");
    EXPECT_EQ(o.plugin, "");
}

// Gives the options values that differ from the defaults checked above, so a value that is parsed
// but not stored shows up. The start of -2 also proves that a word with a leading minus after
// --frames is taken as a number, not as an unknown short option.
TEST(Options, EveryOptionReachesItsField)
{
    const ZR_ParsedOptions parsed = parse(
        {"--frames", "-2", "30", "--fps", "12.5", "--source", "shot.$F4.exr", "--plane", "diffuse",
         "--display", "raw", "--dither", "-o", "out.gif", "--plugin", "/opt/ROP_Zembra.so"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.frameStart, -2);
    EXPECT_EQ(o.frameEnd, 30);
    // Exact comparison is sound here because 12.5 has an exact binary form; a rate such as 23.976
    // would not.
    EXPECT_EQ(o.fps, 12.5);
    EXPECT_EQ(o.source, "shot.$F4.exr");
    EXPECT_EQ(o.plane, "diffuse");
    EXPECT_EQ(o.display, ZR_Display::Raw);
    EXPECT_TRUE(o.coding.dither);
    EXPECT_EQ(o.output, "out.gif");
    EXPECT_EQ(o.plugin, "/opt/ROP_Zembra.so");
}

// A value may be joined to a long option with an equals sign, and joined and separate forms may be
// mixed on one line. The range 5 5 also shows that START may equal END, which gives one frame.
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
    // 2147483647 - 2147383648 + 1 = 100000 frames, exactly the limit, and END is the largest int,
    // so a count or a step past END made in 32 bits would overflow here.
    const ZR_ParsedOptions parsed = parse({"--frames", "2147383648", "2147483647"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.frameCount(), ZR_maxFrameCount);
    // The range spans 200000 numbers, but a step of 2 renders 1, 3, ... 199999: (200000 - 1) / 2 =
    // 99999 whole steps, plus the first frame, makes 100000. The refusal of 1-200001x2 further
    // down is the same sum with one frame more.
    const ZR_ParsedOptions stepped = parse({"--frames", "1-200000x2"});
    ASSERT_EQ(stepped.action, ZR_ParsedOptions::Action::Render) << stepped.text;
    EXPECT_EQ(stepped.options.frameCount(), ZR_maxFrameCount)
        << "the limit counts the frames rendered";
}

// One spelling of a range and the fields it must give. The members are filled by position in the
// table, so their order matters; the two with defaults come last so that cases without a step can
// leave them out.
struct RangeCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char *caseName;
    std::vector<const char *> words;
    // end is the last frame rendered.
    int start, end;
    // The widest step case runs from -2147483648 to 2147483647 by 2147483647. The distance is
    // 4294967295, which holds two whole steps, so the last frame is -2147483648 + 4294967294 =
    // 2147483646. The distance does not fit a 32-bit int, so the sum needs a wider type.
    int step = 1;
    // False only for --step without --frames. There the end stays at the default 48, although
    // steps of 2 from 1 would last land on 47: the end is not aligned to the step while the range
    // itself has not been given.
    bool framesGiven = true;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// listings and failures; without it the struct would be printed as raw bytes.
void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.caseName; }

// Holds no state of its own; it only ties the table of cases to the test body. The same goes for
// the other parameterised fixtures here.
class OptionsFrames : public testing::TestWithParam<RangeCase> {};

// The options after the range still count: a range form that took one word
// too many would leave --fps unread or make it a frame number.
TEST_P(OptionsFrames, TakeEitherForm)
{
    // A copy, because the parameter is shared and constant and the words below are added to it.
    std::vector<const char *> words = GetParam().words;
    words.insert(words.end(), {"--fps", "12"});
    const ZR_ParsedOptions parsed = parse(words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.frameStart, GetParam().start);
    // END is brought down to the last frame the step reaches, whichever of --frames and --step
    // comes first: 1 to 10 ends at 9 with --step=4 in front (1, 5, 9) and stays at 10 with --step
    // 3 behind (1, 4, 7, 10). With a step of 20 only frame 1 is left.
    EXPECT_EQ(parsed.options.frameEnd, GetParam().end);
    EXPECT_EQ(parsed.options.frameStep, GetParam().step);
    EXPECT_EQ(parsed.options.framesGiven, GetParam().framesGiven);
    EXPECT_EQ(parsed.options.fps, 12.0);
    EXPECT_TRUE(parsed.options.fpsGiven);
}

// In the joined form a dash at the start of a number is its sign and the first dash after a digit
// separates the two: -5-3 runs from -5 to 3, and -5--1 from -5 to -1. The step is written after
// END in both forms, so 1001 1100x3 gives 1001 to 1100, as 99 is 33 whole steps, while 1001-1100x2
// ends at 1099.
INSTANTIATE_TEST_SUITE_P(
    Forms, OptionsFrames,
    testing::Values(RangeCase{"TwoWords", {"--frames", "1001", "1100"}, 1001, 1100},
                    RangeCase{"Dash", {"--frames", "1001-1100"}, 1001, 1100},
                    RangeCase{"DashWithEquals", {"--frames=1001-1100"}, 1001, 1100},
                    RangeCase{"DashOneFrame", {"--frames", "7-7"}, 7, 7},
                    RangeCase{"NegativeWords", {"--frames", "-5", "-1"}, -5, -1},
                    RangeCase{"NegativeStartWord", {"--frames", "-1100", "1100"}, -1100, 1100},
                    RangeCase{"DashFromNegative", {"--frames", "-5-3"}, -5, 3},
                    RangeCase{"DashBothNegative", {"--frames", "-5--1"}, -5, -1},
                    RangeCase{"DashStepped", {"--frames", "1001-1100x2"}, 1001, 1099, 2},
                    RangeCase{"DashSteppedToTheEnd", {"--frames", "1001-1099x2"}, 1001, 1099, 2},
                    RangeCase{"WordsStepped", {"--frames", "1001", "1100x3"}, 1001, 1100, 3},
                    RangeCase{"NegativeStepped", {"--frames", "-5--1x2"}, -5, -1, 2},
                    RangeCase{"NegativeWordsStepped", {"--frames", "-6", "-1x4"}, -6, -2, 4},
                    RangeCase{"StepOfOne", {"--frames=1-10x1"}, 1, 10, 1},
                    RangeCase{"StepPastTheEnd", {"--frames", "1-10x20"}, 1, 1, 20},
                    RangeCase{"StepOption", {"--frames", "1-10", "--step", "3"}, 1, 10, 3},
                    RangeCase{"StepOptionFirst", {"--step=4", "--frames", "1", "10"}, 1, 9, 4},
                    // clang-format off
                    RangeCase{"StepAcrossTheIntRange", {"--frames=-2147483648-2147483647x2147483647"},
                              INT32_MIN, 2147483646, INT32_MAX},
                    // clang-format on
                    // The range stays the demo's or the files' (ZR_chooseFrames).
                    RangeCase{"StepAlone", {"--step", "2"}, 1, 48, 2, false}),
    [](const testing::TestParamInfo<RangeCase> &info) { return info.param.caseName; });

// A spelling of the --dither switch, with the value the field must end up with; an empty list of
// words stands for the option not being given.
struct Toggle {
    const char *caseName;
    std::vector<const char *> words;
    bool want;
};

void PrintTo(const Toggle &c, std::ostream *os) { *os << c.caseName; }

class OptionsDither : public testing::TestWithParam<Toggle> {};

// A refused spelling would also leave the field false, so the action is asserted first; otherwise
// the cases that want false could pass without the value having been read.
TEST_P(OptionsDither, FollowsTheValue)
{
    const ZR_ParsedOptions parsed = parse(GetParam().words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.dither, GetParam().want);
}

// The bare option means true, and a value can only be joined with an equals sign in these cases.
// When the switch is repeated the later word decides: --dither followed by --dither=0 turns it
// off. A word that is no truth value is refused, which the library refusals below check with
// "maybe".
INSTANTIATE_TEST_SUITE_P(
    Values, OptionsDither,
    testing::Values(Toggle{"Absent", {}, false}, Toggle{"Bare", {"--dither"}, true},
                    Toggle{"True", {"--dither=true"}, true}, Toggle{"One", {"--dither=1"}, true},
                    Toggle{"False", {"--dither=false"}, false},
                    Toggle{"Zero", {"--dither=0"}, false},
                    Toggle{"CapitalTrue", {"--dither=True"}, true},
                    Toggle{"LetterF", {"--dither=F"}, false},
                    Toggle{"LastWins", {"--dither", "--dither=0"}, false}),
    [](const testing::TestParamInfo<Toggle> &info) { return info.param.caseName; });

// Asking for help is a success with exit code 0, unlike a refusal, although both carry their
// output in the text field.
TEST(Options, HelpShowsEveryOption)
{
    const ZR_ParsedOptions parsed = parse({"--help"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::ShowHelp);
    EXPECT_EQ(parsed.exitCode(), 0);
    // Some entries include more than the name: "--frames START END" pins the value names and "-o,
    // --output" pins the short form beside the long one.
    for (const char *option : {"--help", "--frames START END", "--step", "--fps", "--source",
                               "--plane", "--display", "--dither", "-o, --output", "--plugin"})
        EXPECT_NE(parsed.text.find(option), std::string::npos) << "help has no " << option;
}

// The long names of the options, in the order of their first mention:
// help lines that start with an option, or the rows of the README's option
// table.
std::vector<std::string> optionNames(std::istream &text, const std::regex &line)
{
    // A vector searched before each addition, not a set, so that the order of first mention
    // survives while a name that appears on several rows is kept once.
    std::vector<std::string> names;
    std::smatch found;
    // The match holds iterators into row, so the name must be copied out with str() before the
    // next getline overwrites it. Group 1 of the expression is the name without its dashes; a row
    // that does not match is passed over.
    for (std::string row; std::getline(text, row);)
        if (std::regex_search(row, found, line) &&
            std::find(names.begin(), names.end(), found[1].str()) == names.end())
            names.push_back(found[1].str());
    return names;
}

// Keeps the help text and the README in step: an option added to or removed from only one of them
// fails here. Only the long names are compared, not their descriptions or defaults.
TEST(Options, HelpAndTheReadmeTableListTheSameOptions)
{
    // The expression wants two to six spaces, an optional short form and then the long name, so an
    // indented row starting "-o, --output" gives "output", while an option mentioned in the middle
    // of a sentence is not counted.
    std::istringstream help(parse({"--help"}).text);
    const std::vector<std::string> helped =
        optionNames(help, std::regex(R"(^ {2,6}(?:-[a-z], )?--([a-z-]+))"));

    std::ifstream readme(ZR_TOOLS_README);
    // Stops at a file that cannot be opened, naming its path; otherwise the empty table would be
    // reported as a difference between the two lists.
    ASSERT_TRUE(readme) << ZR_TOOLS_README;
    std::stringstream table;
    // True while the rows belong to the options section. A second-level heading sets it anew, so
    // the section ends at the next one, and tables elsewhere in the README do not count.
    bool inOptions = false;
    for (std::string row; std::getline(readme, row);) {
        // Searching backwards from position 0 can only match at the start of the row. A "### "
        // heading does not match, as its third character is not a space, so subsections stay part
        // of the section they are in.
        if (row.rfind("## ", 0) == 0)
            inOptions = row == "## Options";
        else if (inOptions)
            table << row << "\n";
    }
    const std::vector<std::string> tabled =
        optionNames(table, std::regex(R"(^\| `(?:-[a-z], )?--([a-z-]+))"));

    // Two empty lists would compare equal, so a change of layout that made both expressions miss
    // would pass unnoticed without this.
    EXPECT_FALSE(helped.empty());
    // Sorted copies, because the help and the table may list the options in different orders.
    std::vector<std::string> a = helped, b = tabled;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "--help lists the first, tools/README.md's option table the second";
}

// Entries that begin with a line break and two spaces, such as the one for 129, match only at the
// start of an indented line, so the same digits inside a sentence do not satisfy them. The codes
// for signals are 128 plus the signal's number: 129 for SIGHUP (1), 130 for SIGINT (2) and 143 for
// SIGTERM (15).
TEST(Options, HelpShowsPatternFormsExitCodesAndExamples)
{
    const std::string help = parse({"--help"}).text;
    // clang-format off
    for (const char *shown :
         {"$F ", "$F2 ... $F9", "${F}, ${F4}", "#  ", "##, ###", "%d, %0Nd", "%04d", ".exr",
          ".png", ".tif", ".tiff", ".jpg", ".jpeg", "\n  0 ", "\n  1 ", "\n  2 ", "\n  129 ", "\n  130 ",
          "\n  143 ", "SIGHUP", "SIGINT", "SIGTERM", "--frames 1001-1100", "--frames 1001-1100x2",
          "--scale 2 --dither", "--max-size 800", "--scale 0.4",
          "--ocio studio.ocio", "--view 'sRGB/Film'", "--max-bytes 10M",
          "--method classic"})
        // clang-format on
        EXPECT_NE(help.find(shown), std::string::npos) << "help has no \"" << shown << "\"";
}

// A command line that must be refused, with the message it must give. Two suites share the type:
// the one that follows, and the one for colour and size, which also pins the exit code.
struct BadLine {
    const char *caseName;
    std::vector<const char *> words;
    // The complete message, without the program's name in front and without a line break at the
    // end. Values are repeated as typed but the option is normalised: --frames=1 is quoted back as
    // "--frames 1".
    const char *want;
};

void PrintTo(const BadLine &c, std::ostream *os) { *os << c.caseName; }

// The step is split off at the first x, so 1-10x2x3 is refused for the step "2x3", and 1-x2, whose
// step is sound, for its missing END. A lone -1100 is a negative START without END, not a range
// from nothing. The limit is on frames, not on the numbers' size: the whole int range is refused
// as 4294967296 frames, a count that itself needs more than 32 bits, while numbers beyond an int
// get a message of their own.
class OptionsRefusal : public testing::TestWithParam<BadLine> {};

TEST_P(OptionsRefusal, GiveOneLineAndAFailingExitCode)
{
    const BadLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    // Only asks for failure; the value 2 is pinned by the colour and size suite below.
    EXPECT_NE(parsed.exitCode(), 0);
    EXPECT_EQ(parsed.text, c.want);
}

// The two slow rates fail where a frame's time overflows a double. With frame 1 at zero, frame
// 1799 at 1e-305 fps falls at 1798 / 1e-305 = 1.798e308 s, above the largest double of about
// 1.7977e308, while frame 1798 at 1.797e308 still fits. At 1e-310 fps frame 2 is already out of
// reach. In that case --fps comes before --frames, so the check has to wait until both are known.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsRefusal,
    testing::Values(
        BadLine{"FramesWithoutValues",
                {"--frames"},
                "--frames needs START END or START-END (see --help)"},
        BadLine{"FramesFollowedByAnOption",
                {"--frames", "--fps", "12"},
                "--frames needs START END or START-END (see --help)"},
        BadLine{"FramesWithOneValue",
                {"--frames", "3"},
                "--frames 3: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesWithOneValueBeforeAnOption",
                {"--frames", "3", "--fps", "12"},
                "--frames 3: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesNotWhole",
                {"--frames", "1", "4.5"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"1 4.5\" (see --help)"},
        BadLine{"FramesNotNumbers",
                {"--frames", "a", "b"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"a b\" (see --help)"},
        BadLine{"FramesJoined",
                {"--frames=1"},
                "--frames 1: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesBackwards",
                {"--frames", "10", "2"},
                "--frames 10 2: START comes after END (see --help)"},
        BadLine{"FramesDashWithoutEnd",
                {"--frames", "1001-"},
                "--frames 1001-: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesNegativeStartAlone",
                {"--frames", "-1100"},
                "--frames -1100: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesDashBackwards",
                {"--frames", "1100-1001"},
                "--frames 1100-1001: START comes after END (see --help)"},
        BadLine{"FramesDashNotNumbers",
                {"--frames", "a-b"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"a-b\" (see --help)"},
        BadLine{"FramesDashThreeNumbers",
                {"--frames", "1-2-3"},
                "--frames needs two whole frame numbers, as START END or START-END, have "
                "\"1-2-3\" (see --help)"},
        BadLine{"FramesDashWiderThanAnInt",
                {"--frames=1-2147483648"},
                "--frames 1-2147483648: frame numbers run from -2147483648 to 2147483647 "
                "(see --help)"},
        BadLine{"FramesDashOneTooMany",
                {"--frames", "1-100001"},
                "--frames 1-100001: 100001 frames, more than the 100000 a render can have "
                "(see --help)"},
        BadLine{"FramesStepZero",
                {"--frames", "1-10x0"},
                "--frames 1-10x0: the step needs a whole number from 1 to 2147483647, have "
                "\"0\" (see --help)"},
        BadLine{"FramesStepNegative",
                {"--frames", "1", "10x-2"},
                "--frames 1 10x-2: the step needs a whole number from 1 to 2147483647, have "
                "\"-2\" (see --help)"},
        BadLine{"FramesStepMissing",
                {"--frames", "1-10x"},
                "--frames 1-10x: the step needs a whole number from 1 to 2147483647, have "
                "\"\" (see --help)"},
        BadLine{"FramesStepNotWhole",
                {"--frames", "1-10x1.5"},
                "--frames 1-10x1.5: the step needs a whole number from 1 to 2147483647, have "
                "\"1.5\" (see --help)"},
        BadLine{"FramesStepTwice",
                {"--frames", "1-10x2x3"},
                "--frames 1-10x2x3: the step needs a whole number from 1 to 2147483647, have "
                "\"2x3\" (see --help)"},
        BadLine{"FramesStepWiderThanAnInt",
                {"--frames", "1-10x2147483648"},
                "--frames 1-10x2147483648: the step needs a whole number from 1 to 2147483647, "
                "have \"2147483648\" (see --help)"},
        BadLine{"FramesStepWithoutEnd",
                {"--frames", "1-x2"},
                "--frames 1-x2: END is missing (give START END or START-END) (see --help)"},
        BadLine{"FramesStepBackwards",
                {"--frames", "10-2x2"},
                "--frames 10-2x2: START comes after END (see --help)"},
        BadLine{"FramesSteppedOneTooMany",
                {"--frames", "1-200001x2"},
                "--frames 1-200001x2: 100001 frames, more than the 100000 a render can have "
                "(see --help)"},
        BadLine{"StepZero",
                {"--step", "0"},
                "--step 0: the step needs a whole number from 1 to 2147483647, have \"0\" "
                "(see --help)"},
        BadLine{"StepNegative",
                {"--step", "-3"},
                "--step -3: the step needs a whole number from 1 to 2147483647, have \"-3\" "
                "(see --help)"},
        BadLine{"StepText",
                {"--step=every"},
                "--step every: the step needs a whole number from 1 to 2147483647, have "
                "\"every\" (see --help)"},
        BadLine{"StepTwice",
                {"--frames", "1-10x2", "--step", "2"},
                "--frames 1-10x2: a step in --frames and --step cannot be given together "
                "(see --help)"},
        BadLine{"FpsZero", {"--fps", "0"}, "--fps needs a number above 0, have \"0\" (see --help)"},
        BadLine{"FpsText",
                {"--fps", "fast"},
                "--fps needs a number above 0, have \"fast\" (see --help)"},
        BadLine{"FpsInfinite",
                {"--fps", "inf"},
                "--fps needs a number above 0, have \"inf\" (see --help)"},
        BadLine{"DisplayUnknown",
                {"--display", "linear"},
                "--display needs srgb or raw, have \"linear\" (see --help)"},
        BadLine{"EmptyPlane", {"--plane", ""}, "--plane needs a plane name (see --help)"},
        BadLine{
            "EmptySource", {"--source="}, "--source needs \"demo\" or a file pattern (see --help)"},
        BadLine{"StrayArgument", {"shot.exr"}, "unexpected argument \"shot.exr\" (see --help)"},
        BadLine{"FramesWiderThanAnInt",
                {"--frames", "-2147483649", "1"},
                "--frames -2147483649 1: frame numbers run from -2147483648 to "
                "2147483647 (see --help)"},
        BadLine{"FramesWholeIntRange",
                {"--frames", "-2147483648", "2147483647"},
                "--frames -2147483648 2147483647: 4294967296 frames, more than "
                "the 100000 a render can have (see --help)"},
        BadLine{"FramesEndless",
                {"--frames", "0", "2147483647"},
                "--frames 0 2147483647: 2147483648 frames, more than the 100000 "
                "a render can have (see --help)"},
        BadLine{"FramesOneTooMany",
                {"--frames", "1", "100001"},
                "--frames 1 100001: 100001 frames, more than the 100000 a render "
                "can have (see --help)"},
        BadLine{"FpsWithoutFiniteTimes",
                {"--fps", "1e-310", "--frames", "1", "3"},
                "--fps 1e-310: frame 2 has no finite time of its own at that rate "
                "(see --help)"},
        BadLine{"FpsTooSlowForTheRange",
                {"--fps", "1e-305", "--frames", "1", "2000"},
                "--fps 1e-305: frame 1799 has no finite time of its own at that "
                "rate (see --help)"},
        BadLine{"SourcePatternBad",
                {"--source", "shot.$G.exr"},
                "--source: bad frame pattern \"shot.$G.exr\": unknown variable "
                "\"$G\" (use $F, or $F2 to $F9 for padded numbers) (see --help)"}),
    [](const testing::TestParamInfo<BadLine> &info) { return info.param.caseName; });

// The option library words these itself; what matters is one line naming the
// option and no exception.
struct LibraryRefusal {
    const char *caseName;
    std::vector<const char *> words;
    // A part the message must contain: the option's name without dashes, or, for a value that is
    // refused, the value itself.
    const char *named;
};

void PrintTo(const LibraryRefusal &c, std::ostream *os) { *os << c.caseName; }

class OptionsLibraryRefusal : public testing::TestWithParam<LibraryRefusal> {};

// An exception that escaped the parser would fail the test by itself, so the checks cover the
// rest: a failing code, the telling part, and no line break, since the text has to stay a single
// line whoever worded it.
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
    [](const testing::TestParamInfo<LibraryRefusal> &info) { return info.param.caseName; });

TEST(Options, ThreadsTakeAWholeNumberAboveZero)
{
    // Zero is the mark for "not given". It cannot be confused with a user's choice, as an explicit
    // 0 is refused below.
    EXPECT_EQ(parse({}).options.threads, 0) << "the CPUs the process may use by default";
    const ZR_ParsedOptions eight = parse({"--threads", "8"});
    ASSERT_EQ(eight.action, ZR_ParsedOptions::Action::Render) << eight.text;
    EXPECT_EQ(eight.options.threads, 8);
    EXPECT_NE(parse({"--help"}).text.find("--threads"), std::string::npos);
    // Each word reaches the option as its value, even -2, which looks like an option, and the
    // empty word, which is quoted back as "". Expectations are used inside the loop so that one
    // wrong answer does not hide the words after it.
    for (const char *bad : {"0", "-2", "two", "1.5", ""}) {
        const ZR_ParsedOptions parsed = parse({"--threads", bad});
        EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail) << bad;
        EXPECT_EQ(parsed.text, std::string("--threads needs a whole number above 0, have \"") +
                                   bad + "\" (see --help)");
    }
}

// Uses --max-size without --scale, as the two are refused together; --scale is therefore tried in
// a parse of its own.
TEST(OptionsColourAndSize, ReachTheirFields)
{
    const ZR_ParsedOptions parsed = parse({"--ocio", "studio.ocio", "--colorspace", "ACEScg",
                                           "--view", "sRGB/Film", "--max-size", "320"});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    const ZR_Options &o = parsed.options;
    EXPECT_EQ(o.ocio, "studio.ocio");
    EXPECT_EQ(o.colourSpace, "ACEScg");
    EXPECT_EQ(o.view, "sRGB/Film");
    // Stays 0 because no --scale was given; --max-size does not turn itself into a factor at this
    // stage.
    EXPECT_EQ(o.scaleDenominator, 0);
    EXPECT_EQ(o.maxSize, 320);
    EXPECT_EQ(parse({"--scale", "3"}).options.scaleDenominator, 3);

    const ZR_Options defaults = parse({}).options;
    EXPECT_EQ(defaults.ocio, "");
    EXPECT_EQ(defaults.colourSpace, "");
    EXPECT_EQ(defaults.view, "");
    // Numerator and denominator both at 0 mean that no scale was asked for, which differs from
    // --scale 1, stored as 1/1.
    EXPECT_EQ(defaults.scaleNumerator, 0);
    EXPECT_EQ(defaults.scaleDenominator, 0);
    EXPECT_EQ(defaults.maxSize, 0);
}

// A spelling of --scale and the fraction it must be stored as. The decimals are read as digits
// over a power of ten and reduced: 0.250 is 250/1000, which becomes 1/4, and 0.4 is 4/10, which
// becomes 2/5.
struct ScaleWord {
    const char *caseName;
    const char *word;
    int64_t numerator, denominator;
};

void PrintTo(const ScaleWord &c, std::ostream *os) { *os << c.caseName; }

class OptionsScale : public testing::TestWithParam<ScaleWord> {};

// A whole number keeps meaning 1/N of the size; a decimal is the factor
// itself, in lowest terms, so 0.5 is the same reduction as 2.
TEST_P(OptionsScale, ReadsTheFactor)
{
    const ScaleWord &c = GetParam();
    const ZR_ParsedOptions parsed = parse({"--scale", c.word});
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.scaleNumerator, c.numerator);
    EXPECT_EQ(parsed.options.scaleDenominator, c.denominator);
    // The divisor is the inverse of the factor: 2/5 gives 2.5 and 3/4 gives 1.333... Exact
    // equality can be asked for because the expected value comes from the same single division of
    // the same two whole numbers.
    EXPECT_EQ(parsed.options.scaleDivisor(), double(c.denominator) / double(c.numerator));
}

// The edges of both forms: the largest whole number is the largest int, and nine decimals are the
// finest factor, 1/1000000000; the next suite has both refused one step further on. 1.0 is taken,
// as a factor of one enlarges nothing.
INSTANTIATE_TEST_SUITE_P(
    Words, OptionsScale,
    testing::Values(ScaleWord{"One", "1", 1, 1}, ScaleWord{"Two", "2", 1, 2},
                    ScaleWord{"LargestWhole", "2147483647", 1, 2147483647},
                    ScaleWord{"Half", "0.5", 1, 2}, ScaleWord{"HalfWithoutZero", ".5", 1, 2},
                    ScaleWord{"Quarter", "0.250", 1, 4}, ScaleWord{"TwoFifths", "0.4", 2, 5},
                    ScaleWord{"ThreeQuarters", "0.75", 3, 4},
                    ScaleWord{"NineDecimals", "0.000000001", 1, 1000000000},
                    ScaleWord{"OnePointZero", "1.0", 1, 1}),
    [](const testing::TestParamInfo<ScaleWord> &info) { return info.param.caseName; });

// Reuses BadLine and its printer, but needs a fixture of its own because a parameterised test body
// runs for the instantiations of its own fixture only.
class OptionsColourAndSizeRefusal : public testing::TestWithParam<BadLine> {};

TEST_P(OptionsColourAndSizeRefusal, GiveOneLineAndExitCodeTwo)
{
    const BadLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    // Exactly 2, the code for a command line that is wrong, so a script can tell it from a render
    // that failed.
    EXPECT_EQ(parsed.exitCode(), 2);
    EXPECT_EQ(parsed.text, c.want);
}

// Malformed, zero, negative and too long scales share one message, while 1.5 and 2.0 are well
// formed but would enlarge the frame, so they get one that explains the two forms. The pair 2 and
// 2.0 shows the difference: the whole number means half the size, the decimal twice the size.
// Exponents, a point without decimals and a tenth decimal are not accepted. Both forms of --scale
// clash with --max-size.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsColourAndSizeRefusal,
    testing::Values(
        BadLine{"ScaleZero",
                {"--scale", "0"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"0\" (see --help)"},
        BadLine{"ScaleZeroFactor",
                {"--scale", "0.0"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"0.0\" (see --help)"},
        BadLine{"ScaleNegative",
                {"--scale", "-2"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"-2\" (see --help)"},
        BadLine{"ScaleNegativeFactor",
                {"--scale", "-0.5"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"-0.5\" (see --help)"},
        BadLine{"ScaleExponent",
                {"--scale", "5e-1"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"5e-1\" (see --help)"},
        BadLine{"ScalePointAlone",
                {"--scale", "1."},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"1.\" (see --help)"},
        BadLine{"ScaleTenDecimals",
                {"--scale", "0.1234567891"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"0.1234567891\" (see --help)"},
        BadLine{"ScaleBeyondInt",
                {"--scale", "2147483648"},
                "--scale needs a whole number of 1 or more or a factor below 1 such as 0.5, "
                "have \"2147483648\" (see --help)"},
        BadLine{"ScaleFraction",
                {"--scale", "1.5"},
                "--scale 1.5: frames are only made smaller; give a whole number N for 1/N of "
                "their size or a factor below 1 such as 0.5 (see --help)"},
        BadLine{"ScaleTwoPointZero",
                {"--scale", "2.0"},
                "--scale 2.0: frames are only made smaller; give a whole number N for 1/N of "
                "their size or a factor below 1 such as 0.5 (see --help)"},
        BadLine{"ScaleFactorAndMaxSize",
                {"--scale", "0.5", "--max-size", "100"},
                "--scale and --max-size cannot be given together (see --help)"},
        BadLine{"MaxSizeZero",
                {"--max-size", "0"},
                "--max-size needs a whole number of 1 or more, have \"0\" (see --help)"},
        BadLine{"ScaleAndMaxSize",
                {"--scale", "2", "--max-size", "100"},
                "--scale and --max-size cannot be given together (see --help)"},
        BadLine{"EmptyConfig", {"--ocio="}, "--ocio needs a configuration file (see --help)"},
        BadLine{"EmptyColourSpace",
                {"--colorspace="},
                "--colorspace needs a colour space name (see --help)"},
        BadLine{"EmptyView", {"--view="}, "--view needs DISPLAY/VIEW (see --help)"}),
    [](const testing::TestParamInfo<BadLine> &info) { return info.param.caseName; });

}  // namespace
