// Which frames a render covers: --frames as given, or the files of a
// sequence found on disk.

#include "ZR_ExrTestFile.h"
#include "ZR_FrameRange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// One folder's contents, the pattern looked for in it and the outcome. With a step, last is the
// last frame the step reaches, not the highest file: 1001 to 1100 by 2 ends at 1001 + 49 * 2 =
// 1099. Only frames on the step have to exist, so 1001, 1004, 1007 and 1008 by 3 give 1001 to 1007
// with no gap.
struct OnDisk {
    const char *caseName;
    // In the test's folder; "RANGE a b NAME" stands for NAME expanded with
    // printf for every frame from a to b.
    std::vector<std::string> files;
    // Relative to the test's folder.
    const char *pattern;
    // Set when the files decide; otherwise the message, with FOLDER/ for the
    // test's folder.
    int first, last;
    // Empty means that the call must succeed. When it is filled, first and last are not compared,
    // and the rows put 0 there.
    std::string want;
    // --step.
    int step = 1;
};

void PrintTo(const OnDisk &c, std::ostream *os) { *os << c.caseName; }

// GoogleTest makes a new fixture object for each case, so the files of one case are written
// through a folder object of its own.
class FramesOnDisk : public testing::TestWithParam<OnDisk> {
protected:
    ZR_TestFolder folder;
};

// Creates the files, lets ZR_chooseFrames search for the pattern, then checks either the range or
// the message.
TEST_P(FramesOnDisk, FromTheLowestToTheHighest)
{
    const OnDisk &c = GetParam();
    for (const std::string &file : c.files) {
        int a = 0, b = 0;
        char name[64];
        // All three conversions must succeed; a plain name such as "still.exr" already fails at
        // the R and is taken literally below. The width 63 leaves room in name for the terminating
        // zero.
        if (std::sscanf(file.c_str(), "RANGE %d %d %63s", &a, &b, name) == 3)
            for (int frame = a; frame <= b; ++frame) {
                char expanded[96];
                // The name from the case serves as the format, so it must hold exactly one int
                // conversion. "RANGE 8 12 plate.%04d.png" writes plate.0008.png to plate.0012.png,
                // and frame -3 becomes -003, as the sign counts towards the width.
                std::snprintf(expanded, sizeof expanded, name, frame);
                // The temporary stream closes at the end of the statement, so the file is on disk
                // before the search. One byte is enough, since these cases turn on names and not
                // on pictures.
                std::ofstream(folder.file(expanded)) << "x";
            }
        else if (file.back() == '/')
            std::filesystem::create_directories(folder.file(file));
        else
            std::ofstream(folder.file(file)) << "x";
    }
    ZR_Options options;
    // The pattern gets the folder in front, which is why the expected messages carry FOLDER/ as
    // well.
    options.source = folder.file(c.pattern);
    options.frameStep = c.step;
    int first = -7, last = -7;
    std::string message;
    const bool found = ZR_chooseFrames(options, first, last, message);
    if (c.want.empty()) {
        ASSERT_TRUE(found) << message;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        // Leaves before the failure checks, which hold only for rows with a message.
        return;
    }
    EXPECT_FALSE(found);
    std::string want = c.want;
    // Replaces each mention in turn, as a message may hold several. The 7 characters include the
    // slash, so the path put in has to end with one.
    for (size_t at; (at = want.find("FOLDER/")) != std::string::npos;)
        want.replace(at, 7, folder.file(""));
    EXPECT_EQ(message, want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FramesOnDisk,
    testing::Values(
        OnDisk{"FilmNumbering", {"RANGE 1001 1100 shot.%04d.exr"}, "shot.$F4.exr", 1001, 1100, ""},
        OnDisk{"LongerThanTheDemo", {"RANGE 1 120 shot.%04d.exr"}, "shot.$F4.exr", 1, 120, ""},
        OnDisk{"SingleFrame", {"shot.1001.exr"}, "shot.$F4.exr", 1001, 1001, ""},
        OnDisk{"HashPattern", {"RANGE 8 12 plate.%04d.png"}, "plate.#.png", 8, 12, ""},
        OnDisk{"PrintfPattern", {"RANGE 98 101 plate.%03d.tif"}, "plate.%03d.tif", 98, 101, ""},
        OnDisk{"NegativeFrames", {"RANGE -3 2 shot.%04d.exr"}, "shot.$F4.exr", -3, 2, ""},
        OnDisk{"OtherFilesIgnored",
               {"RANGE 1 3 shot.%04d.exr", "shot.0004.exr.tmp", "shot.0005.png", "notes.txt",
                "shot.0009.exr/"},
               "shot.$F4.exr", 1, 3, ""},
        OnDisk{"MixedPaddingTakesOnlyTheExactNames",
               {"RANGE 1 3 shot.%04d.exr", "shot.4.exr", "shot.005.exr", "shot.00006.exr"},
               "shot.$F4.exr", 1, 3, ""},
        OnDisk{"NoVariableIsOneFrame", {"still.exr"}, "still.exr", 1, 1, ""},
        OnDisk{"Gap", {"RANGE 1001 1010 shot.%04d.exr", "RANGE 1013 1100 shot.%04d.exr"},
               "shot.$F4.exr", 0, 0,
               "frame 1011 is missing: no file \"FOLDER/shot.1011.exr\" between frames 1001 "
               "and 1100 (give --frames to render part of them)"},
        OnDisk{"GapFromMixedPadding", {"shot.0001.exr", "shot.02.exr", "shot.0003.exr"},
               "shot.$F4.exr", 0, 0,
               "frame 2 is missing: no file \"FOLDER/shot.0002.exr\" between frames 1 and 3 "
               "(give --frames to render part of them)"},
        OnDisk{"SteppedEndsOnTheLastFrameRendered", {"RANGE 1001 1100 shot.%04d.exr"},
               "shot.$F4.exr", 1001, 1099, "", 2},
        OnDisk{"SteppedNeedsOnlyTheFramesRendered",
               {"shot.1001.exr", "shot.1004.exr", "shot.1007.exr", "shot.1008.exr"},
               "shot.$F4.exr", 1001, 1007, "", 3},
        OnDisk{"SteppedFromNegativeFrames", {"RANGE -7 7 shot.%04d.exr"}, "shot.$F4.exr", -7, 5,
               "", 4},
        OnDisk{"StepPastTheHighestIsOneFrame", {"RANGE 1 5 shot.%04d.exr"}, "shot.$F4.exr", 1, 1,
               "", 10},
        OnDisk{"SteppedGap", {"RANGE 1 4 shot.%04d.exr", "RANGE 7 9 shot.%04d.exr"},
               "shot.$F4.exr", 0, 0,
               "frame 5 is missing: no file \"FOLDER/shot.0005.exr\" between frames 1 and 9, "
               "every 2nd (give --frames to render part of them)",
               2},
        OnDisk{"NoMatch", {"shot.0001.png"}, "shot.$F4.exr", 0, 0,
               "no file matches \"FOLDER/shot.$F4.exr\" (give --frames to name frames yet to "
               "be rendered)"},
        OnDisk{"MissingStill", {}, "still.exr", 0, 0, "no such file \"FOLDER/still.exr\""},
        OnDisk{"FrameInTheFolder", {}, "$F4/beauty.exr", 0, 0,
               "frame pattern \"FOLDER/$F4/beauty.exr\": the frame number is in the folder "
               "part, where files cannot be looked for; give --frames"}),
    [](const testing::TestParamInfo<OnDisk> &info) { return info.param.caseName; });
// clang-format on

TEST(FrameRange, FramesGivenAreRenderedAsTheySay)
{
    ZR_Options options;
    // A folder that is not there shows that frames given by the user are taken without a look at
    // the disk; a search would find nothing and fail.
    options.source = "/nonexistent/shot.$F4.exr";
    options.frameStart = 1001;
    options.frameEnd = 1100;
    options.framesGiven = true;
    int first = 0, last = 0;
    std::string message;
    ASSERT_TRUE(ZR_chooseFrames(options, first, last, message)) << message;
    EXPECT_EQ(first, 1001);
    EXPECT_EQ(last, 1100);
}

TEST(FrameRange, DemoRendersItsLoop)
{
    // With no source set the demo is rendered, and its range is known without any files: frames 1
    // to 48.
    const ZR_Options options;
    int first = 0, last = 0;
    std::string message;
    ASSERT_TRUE(ZR_chooseFrames(options, first, last, message)) << message;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 48);
}

TEST(FrameRange, DemoSteppedEndsOnTheLastFrameRendered)
{
    ZR_Options options;
    // The steps from 1 reach 1 + 9 * 5 = 46; the next would be 51, past the demo's last frame 48.
    // So last becomes 46, as it would for files on disk.
    options.frameStep = 5;
    int first = 0, last = 0;
    std::string message;
    ASSERT_TRUE(ZR_chooseFrames(options, first, last, message)) << message;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 46);
}

}  // namespace
