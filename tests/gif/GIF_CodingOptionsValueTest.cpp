/*
 * Tests the options value from the inside out: first its limits and conversions, then the delays
 * it works out from frame times, and last the files written with it. Most conversions are tried
 * with input outside their range, to pin down whether they refuse it or fall back to a default.
 * Delays are in hundredths of a second, while times are in seconds. The file tests write the same
 * frames by different routes and require the same bytes, always reading a file back only after its
 * writer is closed.
 */
#include "GIF_CodingOptions.h"
#include "GIF_FrameEncoder.h"
#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"

#include "GIF_TestFrames.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// The coding-options value: its limits, the names and menu items of its
// options, and that a writer or frame encoder opened with it codes as one
// set option by option.

namespace {

using Bytes = std::vector<uint8_t>;
using Playback = GIF_CodingOptions::Playback;

struct LimitCase {
    const char *name;
    GIF_CodingOptions options;
    bool valid;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

// Sets just the options that have limits and leaves the others at their defaults, so a refusal can
// only come from these three.
GIF_CodingOptions with(int32_t tolerance, int32_t depth, Playback playback = Playback::none)
{
    GIF_CodingOptions options;
    options.tolerance = tolerance;
    options.depth = depth;
    options.playback = playback;
    return options;
}

class CodingLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(CodingLimits, TakesTheLargestAndSmallestRefusesThoseBeyond)
{
    const LimitCase &c = GetParam();
    EXPECT_EQ(c.options.valid(), c.valid);
    // The writer and the frame encoder open with exactly the valid options.
    const std::string path = temporaryPath("coding_limits.gif");
    GIF_StreamWriter writer;
    EXPECT_EQ(writer.open(path.c_str(), 4, 4, c.options), c.valid);
    // Has to be read before close, which is itself a call that may fail and so could change the
    // reason.
    EXPECT_EQ(writer.lastFailure(), c.valid ? GIF_Failure::none : GIF_Failure::refusedArgument);
    // A refused open leaves no file open, so close must fail too. After a good open it succeeds
    // even though no frame was added.
    EXPECT_EQ(writer.close(), c.valid);
    std::remove(path.c_str());
    GIF_FrameEncoder encoder;
    EXPECT_EQ(encoder.open(4, 4, c.options), c.valid);
    EXPECT_EQ(encoder.lastFailure(), c.valid ? GIF_Failure::none : GIF_Failure::refusedArgument);
}

// Each limit is tried at its last good value and one step beyond. The casts make playbacks that no
// enumerator names, which valid() must refuse by their number.
INSTANTIATE_TEST_SUITE_P(
    EachLimit, CodingLimits,
    testing::Values(
        LimitCase{"Defaults", GIF_CodingOptions(), true},
        LimitCase{"SmallestTolerance", with(0, 8), true},
        LimitCase{"ToleranceBelowZero", with(-1, 8), false},
        LimitCase{"LargestTolerance", with(GIF_CodingOptions::largestTolerance, 8), true},
        LimitCase{"ToleranceAboveLargest", with(GIF_CodingOptions::largestTolerance + 1, 8), false},
        LimitCase{"SmallestDepth", with(0, GIF_CodingOptions::smallestDepth), true},
        LimitCase{"DepthBelowSmallest", with(0, GIF_CodingOptions::smallestDepth - 1), false},
        LimitCase{"LargestDepth", with(0, GIF_CodingOptions::largestDepth), true},
        LimitCase{"DepthAboveLargest", with(0, GIF_CodingOptions::largestDepth + 1), false},
        LimitCase{"LastPlayback", with(0, 8, Playback::once), true},
        LimitCase{"PlaybackBeyondTheLast", with(0, 8, Playback(int(Playback::once) + 1)), false},
        LimitCase{"PlaybackBelowTheFirst", with(0, 8, Playback(-1)), false}),
    [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

// These texts are written out in full, so a changed limit fails here until its wording is changed
// as well.
TEST(CodingLimitTexts, NameTheLimits)
{
    EXPECT_EQ(GIF_CodingOptions::toleranceRange(), "0 to 255");
    EXPECT_EQ(GIF_CodingOptions::colourCounts(), "4, 8, 16, 32, 64, 128 or 256");
}

// The depth is read only when the count is taken; the zeros in refused cases are fillers.
struct ColourCase {
    int64_t colours;
    bool taken;
    int32_t depth;
};

class ColourCounts : public testing::TestWithParam<ColourCase> {};

// A count is taken exactly when a depth gives it, and the depth gives back
// the count and its menu item gives back the depth.
TEST_P(ColourCounts, AreTheTablesOfADepth)
{
    const ColourCase &c = GetParam();
    // No count has depth -7, so finding it afterwards shows that a refused count leaves the output
    // alone.
    int32_t depth = -7;
    EXPECT_EQ(GIF_CodingOptions::depthOfColours(c.colours, depth), c.taken);
    EXPECT_EQ(depth, c.taken ? c.depth : -7);
    if (c.taken) {
        // Goes the whole way round: 64 colours give depth 6, depth 6 gives 64 again, and its menu
        // item leads back to 6.
        EXPECT_EQ(GIF_CodingOptions::coloursOf(depth), c.colours);
        EXPECT_EQ(GIF_CodingOptions::depthOfColourItem(GIF_CodingOptions::colourItemOf(depth)),
                  depth);
    }
}

// 2 and 512 are powers of two but lie just outside depths 2 to 8. 3, 5 and 255 lie next to a good
// count and must not be rounded to it.
INSTANTIATE_TEST_SUITE_P(FromBelowToAbove, ColourCounts,
                         testing::Values(ColourCase{2, false, 0}, ColourCase{3, false, 0},
                                         ColourCase{4, true, 2}, ColourCase{5, false, 0},
                                         ColourCase{8, true, 3}, ColourCase{64, true, 6},
                                         ColourCase{255, false, 0}, ColourCase{256, true, 8},
                                         ColourCase{512, false, 0}, ColourCase{0, false, 0},
                                         ColourCase{-256, false, 0}));

TEST(ColourMenu, ItemsRunFromTheLargestTableAndOthersReadAsTheDefault)
{
    EXPECT_EQ(GIF_CodingOptions::colourItemCount, 7);
    // Item 0 is the table of 256 colours and item 6 that of 4, so item and depth add up to 8 at
    // both ends.
    EXPECT_EQ(GIF_CodingOptions::colourItemOf(8), 0);
    EXPECT_EQ(GIF_CodingOptions::colourItemOf(2), 6);
    EXPECT_EQ(GIF_CodingOptions::depthOfColourItem(6), 2);
    // An index just past either end of the menu reads as depth 8, not as the nearest item.
    EXPECT_EQ(GIF_CodingOptions::depthOfColourItem(7), 8);
    EXPECT_EQ(GIF_CodingOptions::depthOfColourItem(-1), 8);
}

TEST(PlaybackNames, AreTheMenuItemsInOrder)
{
    // Starts at a value other than the first expected one, so the first check cannot pass without
    // a write.
    Playback mode = Playback::once;
    EXPECT_TRUE(GIF_CodingOptions::playbackOfName("none", mode));
    EXPECT_EQ(mode, Playback::none);
    EXPECT_TRUE(GIF_CodingOptions::playbackOfName("loop", mode));
    EXPECT_EQ(mode, Playback::loop);
    EXPECT_TRUE(GIF_CodingOptions::playbackOfName("once", mode));
    EXPECT_EQ(mode, Playback::once);
    // Names are matched with their case, and a refused name leaves the mode as it was, here once.
    EXPECT_FALSE(GIF_CodingOptions::playbackOfName("Loop", mode));
    EXPECT_FALSE(GIF_CodingOptions::playbackOfName("", mode));
    EXPECT_EQ(mode, Playback::once);
    for (const Playback p : {Playback::none, Playback::loop, Playback::once}) {
        ASSERT_NE(GIF_CodingOptions::playbackName(p), nullptr);
        // Going from name to mode and back ties the two functions together, so a name changed in
        // one of them alone fails.
        EXPECT_TRUE(GIF_CodingOptions::playbackOfName(GIF_CodingOptions::playbackName(p), mode));
        EXPECT_EQ(mode, p);
    }
    EXPECT_EQ(GIF_CodingOptions::playbackName(Playback(3)), nullptr);
}

// The index follows the order none, loop, once. An index outside it gives none, whereas
// playbackName gives null for a mode outside it.
TEST(PlaybackMenu, IndicesOutsideTheMenuPlayAsNone)
{
    EXPECT_EQ(GIF_CodingOptions::playbackOfItem(0), Playback::none);
    EXPECT_EQ(GIF_CodingOptions::playbackOfItem(1), Playback::loop);
    EXPECT_EQ(GIF_CodingOptions::playbackOfItem(2), Playback::once);
    EXPECT_EQ(GIF_CodingOptions::playbackOfItem(3), Playback::none);
    EXPECT_EQ(GIF_CodingOptions::playbackOfItem(-1), Playback::none);
}

// The delays of frames at these times, whether cut or not.
std::vector<int32_t> delaysOf(const std::vector<double> &times)
{
    bool capped = false;
    return GIF_CodingOptions::frameDelays(times, capped);
}

struct RateCase {
    const char *name;
    double fps;
    int increment;  // frames between two rendered frames
    int frames;
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

std::vector<double> timesOf(const RateCase &c)
{
    std::vector<double> times;
    // The first frame is number 1001, about 41.7 seconds in at 24 frames a second. Delays must
    // therefore come from differences between times, not from the times themselves.
    for (int k = 0; k < c.frames; ++k)
        times.push_back(double(1001 + k * c.increment) / c.fps);
    return times;
}

class SceneRate : public ::testing::TestWithParam<RateCase> {};

// The delays add up to the render's length, the spacing of the frames times
// their count, to within one hundredth; above 50 frames a second every delay
// is the shortest a browser honours, so the file plays at 50.
TEST_P(SceneRate, DelaysAddUpToTheRendersLength)
{
    const RateCase &c = GetParam();
    const std::vector<int32_t> delays = delaysOf(timesOf(c));
    ASSERT_EQ(delays.size(), std::size_t(c.frames));
    // In hundredths of a second: every second frame at 24 frames a second is 200 / 24, about 8.33.
    const double spacing = 100.0 * c.increment / c.fps;
    for (std::size_t k = 0; k < delays.size(); ++k) {
        EXPECT_GE(delays[k], GIF_CodingOptions::smallestDelay) << "frame " << k;
        // Whole delays can only come near the spacing: at 24 frames a second it is about 4.17, so
        // both 4 and 5 pass.
        EXPECT_LE(std::abs(delays[k] - spacing), 1.0) << "frame " << k;
    }
    const int64_t sum = std::accumulate(delays.begin(), delays.end(), int64_t(0));
    // 240 frames at 24 a second must add up to 1000, give or take 1. At 60 a second the spacing of
    // 1.67 is below the shortest delay of 2, so 120 frames take 240 and not 200.
    if (spacing >= GIF_CodingOptions::smallestDelay)
        EXPECT_LE(std::abs(double(sum) - spacing * c.frames), 1.0);
    else
        EXPECT_EQ(sum, int64_t(GIF_CodingOptions::smallestDelay) * c.frames);
}

// Fps50 sits exactly on the border, where the spacing equals the shortest delay. The others
// include spacings that are not whole and one rate that is itself a fraction.
INSTANTIATE_TEST_SUITE_P(
    Rates, SceneRate,
    ::testing::Values(RateCase{"Fps24", 24, 1, 240}, RateCase{"Fps25", 25, 1, 100},
                      RateCase{"Fps30", 30, 1, 300}, RateCase{"Fps12", 12, 1, 37},
                      RateCase{"Fps23976", 24000.0 / 1001, 1, 240}, RateCase{"Fps60", 60, 1, 120},
                      RateCase{"Fps24EverySecond", 24, 2, 100}, RateCase{"Fps50", 50, 1, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SceneRateDelays, CarryTheRoundingFromFrameToFrame)
{
    const std::vector<int32_t> delays = delaysOf(timesOf(RateCase{"", 24, 1, 10}));
    // The frames end at 4.17, 8.33, 12.5, 16.67 and so on. Rounded to 4, 8, 13, 17 they leave
    // delays of 4, 4, 5, 4. Rounding each spacing by itself would give 4 every time and lose 2
    // hundredths over these ten frames.
    EXPECT_EQ(delays, (std::vector<int32_t>{4, 4, 5, 4, 4, 4, 4, 4, 5, 4}));
}

TEST(SceneRateDelays, FewFramesAndTimesGoingBackGetTheShortestDelay)
{
    EXPECT_TRUE(delaysOf({}).empty());
    // A single frame has no spacing to go by, so it gets the shortest delay.
    EXPECT_EQ(delaysOf({1.0}), std::vector<int32_t>{2});
    // The step back from 1.0 to 0.5 gives the shortest delay, the step forward gives 50, and the
    // last frame repeats the spacing before it.
    EXPECT_EQ(delaysOf({1.0, 0.5, 1.0}), (std::vector<int32_t>{2, 50, 50}));
    EXPECT_EQ(delaysOf({0.0, 1000.0}), (std::vector<int32_t>{GIF_maxDelay, GIF_maxDelay}));
}

TEST(SceneRateDelays, SayWhenADelayIsCutToTheLongest)
{
    bool capped = true;
    // Only the first gap, 1000 seconds, is beyond the longest delay. The second is exactly 655.35
    // and the last frame repeats it, so one cut frame is enough to set the flag.
    EXPECT_EQ(GIF_CodingOptions::frameDelays({0.0, 1000.0, 1655.35}, capped),
              (std::vector<int32_t>{GIF_maxDelay, GIF_maxDelay, GIF_maxDelay}));
    EXPECT_TRUE(capped);
    // The flag is still true from the call before, so this also shows that frameDelays clears it.
    EXPECT_EQ(GIF_CodingOptions::frameDelays({0.0, 655.35}, capped),
              (std::vector<int32_t>{GIF_maxDelay, GIF_maxDelay}));
    EXPECT_FALSE(capped) << "the longest delay itself is not cut";
    GIF_CodingOptions::frameDelays(timesOf(RateCase{"", 24, 1, 10}), capped);
    EXPECT_FALSE(capped);
}

// A clip's delays one frame at a time, as a writer that gets its frames one
// by one makes them, are those of the whole clip's times.
TEST(FrameDelay, OneFrameAtATimeGivesTheClipsDelays)
{
    // 60 frames a second falls below the shortest delay and 0.001 puts frames 1000 seconds apart,
    // beyond the longest, so both bounds are met as well as plain rounding.
    for (const double fps : {23.976, 24.0, 30.0, 60.0, 0.001}) {
        std::vector<double> times;
        for (int n = 0; n < 50; ++n)
            times.push_back(double(n) / fps);
        bool cappedClip = false;
        const std::vector<int32_t> clip = GIF_CodingOptions::frameDelays(times, cappedClip);
        bool capped = false;
        for (size_t n = 0; n < times.size(); ++n) {
            // The last frame has no next time, so timeAfter supplies one from the last two.
            // Reading times[n - 1] is in range because this branch is reached only at the end of a
            // clip of 50.
            const double next = n + 1 < times.size()
                                    ? times[n + 1]
                                    : GIF_CodingOptions::timeAfter(times[n - 1], times[n]);
            // The clip's first time goes into every call, which lets each delay be rounded from
            // the clip's start without keeping a remainder between calls.
            EXPECT_EQ(GIF_CodingOptions::frameDelay(times[0], times[n], next, capped), clip[n])
                << fps << " fps, frame " << n;
        }
        EXPECT_EQ(capped, cappedClip) << fps << " fps";
    }
}

struct OpenCase {
    const char *name;
    GIF_CodingOptions options;
};

void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }

// The three flags are passed by position: crop comes before the depth, dither and alpha after it.
GIF_CodingOptions coding(Playback playback, int32_t tolerance, bool crop, int32_t depth,
                         bool dither, bool alpha)
{
    GIF_CodingOptions options;
    options.playback = playback;
    options.tolerance = tolerance;
    options.crop = crop;
    options.depth = depth;
    options.dither = dither;
    options.alpha = alpha;
    return options;
}

std::vector<Bytes> clipFrames()
{
    std::vector<Bytes> frames;
    for (int f = 0; f < 4; ++f) {
        // Each frame is the same photo with a 4 by 4 block moved 3 right and 2 down per frame.
        // Frame 3 has it at columns 9 to 12 and rows 6 to 9, well inside 24 by 16. Most pixels
        // thus repeat, which gives cropping and tolerance something to act on.
        Bytes frame = photoFrame(24, 16, 5);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                uint8_t *pixel = &frame[(size_t(y + 2 * f) * 24 + size_t(x + 3 * f)) * 4];
                pixel[0] = 255;
                // The block is transparent in even frames and opaque in odd ones, so the alpha
                // option meets both kinds of pixel.
                pixel[3] = f % 2 == 0 ? 0 : 255;
            }
        frames.push_back(frame);
    }
    return frames;
}

class OpenedWithOptions : public testing::TestWithParam<OpenCase> {};

// The bytes are those of a writer set option by option and opened with a
// delay that is not 0 exactly for a looping file.
TEST_P(OpenedWithOptions, WritesTheFileOfTheOptionsSetOneByOne)
{
    const GIF_CodingOptions &options = GetParam().options;
    const std::vector<Bytes> frames = clipFrames();
    const std::string path = temporaryPath("coding_value.gif");
    Bytes expected, actual;
    {
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.setTolerance(options.tolerance));
        writer.setCrop(options.crop);
        writer.setAlpha(options.alpha);
        // None and once both open with 0, so a file played once is expected to have the same bytes
        // as one with no playback chosen.
        ASSERT_TRUE(writer.open(path.c_str(), 24, 16, options.playback == Playback::loop ? 1 : 0));
        for (const Bytes &frame : frames)
            ASSERT_TRUE(writer.addFrame(frame.data(), 24, 16, 4, options.depth, options.dither));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(readFileBytes(path, expected));
    }
    {
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.open(path.c_str(), 24, 16, options));
        // Depth and dither are still passed with each frame here; the options given to open stand
        // in for the three setters and the looping delay.
        for (const Bytes &frame : frames)
            ASSERT_TRUE(writer.addFrame(frame.data(), 24, 16, 4, options.depth, options.dither));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(readFileBytes(path, actual));
    }
    EXPECT_EQ(hexOf(actual), hexOf(expected));

    // A frame encoder opened with the options makes the blocks of the same
    // frames at delay 0.
    GIF_FrameEncoder encoder;
    // Two threads must give the same blocks in the same order as the writer coding frame by frame.
    ASSERT_TRUE(encoder.setThreadCount(2));
    ASSERT_TRUE(encoder.open(24, 16, options));
    for (const Bytes &frame : frames)
        ASSERT_TRUE(encoder.add(frame.data()));
    ASSERT_TRUE(encoder.finish());
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 24, 16, options));
    // The delay of 4 is the one given to addFrame above; another value would make the files
    // differ.
    for (const std::vector<uint8_t> &block : encoder.takeBlocks())
        ASSERT_TRUE(writer.addFrameBlock(block.data(), block.size(), 4));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(readFileBytes(path, actual));
    EXPECT_EQ(hexOf(actual), hexOf(expected));
    std::remove(path.c_str());
}

// Most cases move one option away from the defaults, so a failing name points to it. Dither and
// Alpha also turn on cropping and a tolerance, to try them together.
INSTANTIATE_TEST_SUITE_P(
    EachOption, OpenedWithOptions,
    testing::Values(OpenCase{"Defaults", GIF_CodingOptions()},
                    OpenCase{"Loop", coding(Playback::loop, 0, false, 8, false, false)},
                    OpenCase{"Once", coding(Playback::once, 0, false, 8, false, false)},
                    OpenCase{"Tolerance", coding(Playback::none, 12, false, 8, false, false)},
                    OpenCase{"Crop", coding(Playback::loop, 0, true, 8, false, false)},
                    OpenCase{"Depth", coding(Playback::none, 0, false, 3, false, false)},
                    OpenCase{"Dither", coding(Playback::once, 4, true, 5, true, false)},
                    OpenCase{"Alpha", coding(Playback::loop, 4, true, 8, false, true)}),
    [](const testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

// The options are the file's alone: what was set stays for the next file.
TEST(OpenedWithOptions, LeavesTheSettingsForLaterFiles)
{
    const Bytes frame = photoFrame(8, 8, 3);
    const std::string path = temporaryPath("coding_value_later.gif");
    Bytes first, later;
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 8, 8, 0));
    ASSERT_TRUE(writer.addFrame(frame.data(), 8, 8, 0, 8, false));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(readFileBytes(path, first));
    // Opens with values unlike the writer's own settings and closes without a frame. The plain
    // open that follows must write the first file's bytes again, so nothing from these options may
    // remain in the writer.
    ASSERT_TRUE(writer.open(path.c_str(), 8, 8, coding(Playback::loop, 200, true, 8, false, true)));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(writer.open(path.c_str(), 8, 8, 0));
    ASSERT_TRUE(writer.addFrame(frame.data(), 8, 8, 0, 8, false));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(readFileBytes(path, later));
    EXPECT_EQ(hexOf(later), hexOf(first));
    std::remove(path.c_str());
}

}  // namespace
