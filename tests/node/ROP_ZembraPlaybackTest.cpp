/*
 * Renders a small computed clip by calling the node's start, frame and end callbacks directly,
 * then checks the GIF it leaves on disk. The fixture ties the node to one temporary file and one
 * picture source; a test applies parameters, renders, and then compares the bytes with those of
 * another render or decodes the file for its loop flag, delays and colour tables. Decoding reads
 * whatever the last render wrote, so a render must come first. The byte comparisons rely on the
 * pictures depending on nothing but the time.
 */
#include "DriverScene.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The node's parameters for the file, beyond the dither toggle.
struct FileParameters {
    // 0 writes no delays and no loop, 1 writes delays and loops, 2 writes delays and plays once.
    int playback = 0;
    // Ranges from 0, which is exact, to 255; values beyond either end read as that end.
    int tolerance = 0;
    bool crop = false;
    // A menu index, not a number of colours: item 0 is 256 table entries and each later item
    // halves that, down to 4 at item 6.
    int colourItem = 0;
    bool dither = false;
};

// Drifting gradients under a moving disc, 40 x 30, frame by frame at the
// host times the render gives; rendered by hand, so that frames can be any
// time apart.
class NodePlayback : public DriverScene {
public:
    NodePlayback() : file(temporaryPath("node_playback.gif"))
    {
        node->setString(UT_String(file.c_str()), CH_STRING_LITERAL, "output_file", 0, 0);
        comp->setPlane("C", [](fpreal t) {
            // Rounding matters here: a time such as 3 / 24 times 24 may come out just below 3, and
            // truncating it would show the picture of the frame before.
            const int f = int(std::lround(t * 24));
            return makeRaster(40, 30, PXL_FLOAT32, PXL_PACK_RGBA, [f](int x, int y, int c) {
                // The disc's centre moves three pixels a frame, so it is at x 11 in frame 1 and x
                // 14 in frame 2, and neighbouring frames differ at its edges.
                const double dx = x - (8 + 3 * f), dy = y - 15;
                if (dx * dx + dy * dy < 30)
                    return c == 2 ? 0.1f : 0.9f;
                // Later frames run past 255 and wrap, which puts a sharp edge in the gradient: red
                // at x 39 in frame 9 is 234 + 45 = 279, which wraps to 23 and gives 23.5 / 256.
                // The added half keeps a value in the middle of its 1/256 step.
                const int byte = c == 0 ? x * 6 + f * 5 : c == 1 ? y * 8 : (x + y) * 3 + f * 9;
                return float(byte % 256 + 0.5) / 256;
            });
        });
    }
    ~NodePlayback() override { std::remove(file.c_str()); }

    // Sets all five parameters, so passing a default FileParameters also undoes what an earlier
    // call set.
    void set(const FileParameters &p)
    {
        node->setInt("gif_playback", 0, 0, p.playback);
        node->setInt("gif_tolerance", 0, 0, p.tolerance);
        node->setInt("gif_crop", 0, 0, p.crop ? 1 : 0);
        node->setInt("gif_colours", 0, 0, p.colourItem);
        node->setInt("gif_dither", 0, 0, p.dither ? 1 : 0);
    }

    // Renders `count` frames, `increment` frames at 24 a second apart, and
    // gives the file.
    std::vector<uint8_t> render(int count, int increment)
    {
        const fpreal first = 1.0 / 24;
        // The end time is that of the last frame, not one step after it: seven frames two apart
        // run from 1/24 to 13/24.
        EXPECT_EQ(node->onRenderStart(count, first, first + (count - 1) * increment / 24.0), 1);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(node->onRenderFrame(first + k * increment / 24.0, nullptr), 1);
        EXPECT_EQ(node->onRenderEnd(), 1);
        std::vector<uint8_t> bytes;
        // A function that returns a value cannot use ASSERT, so a failed step is reported and the
        // bytes may come back empty.
        EXPECT_TRUE(readFileBytes(file, bytes));
        return bytes;
    }

    TS_GifFile decoded()
    {
        TS_GifFile gif;
        std::string why;
        EXPECT_TRUE(decodeGifFile(file, gif, why)) << why;
        return gif;
    }

    std::string file;
};

TEST_F(NodePlayback, DefaultsWriteTheFileOfANodeWithoutTheParameters)
{
    // This render must come before set(), so that it shows the node's own defaults rather than the
    // values the test writes.
    const std::vector<uint8_t> without = render(6, 1);
    set(FileParameters());
    EXPECT_TRUE(render(6, 1) == without);
    const TS_GifFile gif = decoded();
    EXPECT_FALSE(gif.loops);
    for (const TS_GifFrame &frame : gif.frames)
        EXPECT_EQ(frame.delay, 0);
}

struct PlaybackCase {
    const char *name;
    int playback;
    bool loops;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the struct's raw bytes.
void PrintTo(const PlaybackCase &c, std::ostream *os) { *os << c.name; }

class NodePlaybackMode : public NodePlayback, public ::testing::WithParamInterface<PlaybackCase> {};

// Every second frame at 24 a second is 8.33 hundredths apart; the last frame
// gets the spacing before it.
TEST_P(NodePlaybackMode, FramesPlayAtTheSpacingOfTheirTimes)
{
    FileParameters p;
    p.playback = GetParam().playback;
    set(p);
    render(7, 2);
    const TS_GifFile gif = decoded();
    EXPECT_EQ(gif.loops, GetParam().loops);
    std::vector<int32> delays;
    for (const TS_GifFrame &frame : gif.frames)
        delays.push_back(frame.delay);
    // Counted from the first frame, the times in hundredths are 0, 8.33, 16.67, 25, 33.33, 41.67
    // and 50, which round to 0, 8, 17, 25, 33, 42 and 50; the delays are their differences.
    // Rounding each spacing by itself would give 8 throughout and drift from the render's timing.
    EXPECT_EQ(delays, (std::vector<int32>{8, 9, 8, 8, 9, 8, 8}));
}

INSTANTIATE_TEST_SUITE_P(Modes, NodePlaybackMode,
                         ::testing::Values(PlaybackCase{"Loop", 1, true},
                                           PlaybackCase{"Once", 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodePlayback, ColoursMenuSetsTheTableSize)
{
    const int entries[] = {256, 128, 64, 32, 16, 8, 4};
    for (int item = 0; item < 7; ++item) {
        FileParameters p;
        p.colourItem = item;
        set(p);
        render(3, 1);
        const TS_GifFile gif = decoded();
        // Without this check a file with no frames would pass the loop below.
        ASSERT_EQ(gif.frames.size(), 3u);
        // The palette holds three bytes an entry, so item 3, with 32 entries, gives 96.
        for (const TS_GifFrame &frame : gif.frames)
            EXPECT_EQ(frame.localPalette.size(), std::size_t(entries[item]) * 3) << "item " << item;
    }
}

TEST_F(NodePlayback, ValuesOutsideTheirRangeReadAsTheNearestOrTheDefault)
{
    FileParameters p;
    p.tolerance = 255;
    set(p);
    const std::vector<uint8_t> largest = render(4, 1);
    // Reads as 255, the value behind the reference file.
    node->setInt("gif_tolerance", 0, 0, 1000);
    EXPECT_TRUE(render(4, 1) == largest);
    set(FileParameters());
    const std::vector<uint8_t> exact = render(4, 1);
    // The tolerance goes to its nearest end, 0, while the two menus fall back to item 0; 7 is one
    // past the last colour item. All three together must therefore give the default file.
    node->setInt("gif_tolerance", 0, 0, -5);
    node->setInt("gif_colours", 0, 0, 7);
    node->setInt("gif_playback", 0, 0, 9);
    EXPECT_TRUE(render(4, 1) == exact);
}

struct CodingCase {
    const char *name;
    FileParameters parameters;
};

void PrintTo(const CodingCase &c, std::ostream *os) { *os << c.name; }

class NodePlaybackThreads : public NodePlayback,
                            public ::testing::WithParamInterface<CodingCase> {};

// Encoding during the render, with the delays filled in at its end, writes
// the file of encoding at render end, at one thread and at all.
TEST_P(NodePlaybackThreads, BackgroundEncodingWritesTheFileOfEncodingAtTheEnd)
{
    set(GetParam().parameters);
    std::vector<uint8_t> want;
    node->setBackgroundEncoding(false);
    node->setThreadCount(1);
    // The reference uses one thread and no background encoding; the six renders below must match
    // it byte for byte.
    want = render(9, 1);
    // 0 is every CPU the process may use.
    for (const int32 threads : {1, 3, 0}) {
        node->setThreadCount(threads);
        node->setBackgroundEncoding(true);
        EXPECT_TRUE(render(9, 1) == want) << "encoding during the render, " << threads;
        node->setBackgroundEncoding(false);
        EXPECT_TRUE(render(9, 1) == want) << "encoding at the end, " << threads;
    }
}

// The braces follow the order of FileParameters: playback, tolerance, crop, colour item, dither.
// "All" thus loops with tolerance 4, cropping, 64 colours and no dithering.
INSTANTIATE_TEST_SUITE_P(Codings, NodePlaybackThreads,
                         ::testing::Values(CodingCase{"Loop", {1, 0, false, 0, false}},
                                           CodingCase{"OnceDither", {2, 0, false, 0, true}},
                                           CodingCase{"Tolerance", {0, 6, false, 0, false}},
                                           CodingCase{"ToleranceDither", {0, 6, false, 0, true}},
                                           CodingCase{"Crop", {0, 0, true, 0, false}},
                                           CodingCase{"SixteenColours", {0, 0, false, 4, true}},
                                           CodingCase{"All", {1, 4, true, 2, false}},
                                           CodingCase{"AllDither", {1, 4, true, 2, true}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ScriptCase {
    const char *name;
    const char *token;
    int before;
    int after;
};

void PrintTo(const ScriptCase &c, std::ostream *os) { *os << c.name; }

class NodePlaybackThreadsScript : public NodePlayback,
                                  public ::testing::WithParamInterface<ScriptCase> {};

// A post-render script that changes a parameter after the frames were
// encoded during the render gets the file that its value gives.
TEST_P(NodePlaybackThreadsScript, FileFollowsTheValueRenderEndReads)
{
    const ScriptCase &c = GetParam();
    FileParameters p;
    p.playback = 1;
    set(p);
    node->setInt(c.token, 0, 0, c.after);
    node->setBackgroundEncoding(false);
    // The reference has the later value from the start and must be rendered before the script hook
    // is installed.
    const std::vector<uint8_t> want = render(6, 1);
    node->setBackgroundEncoding(true);
    node->setInt(c.token, 0, 0, c.before);
    // The hook runs inside onRenderEnd, when the six frames have already been rendered under the
    // earlier value.
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [this, &c](fpreal) {
        node->setInt(c.token, 0, 0, c.after);
        return true;
    });
    EXPECT_TRUE(render(6, 1) == want);
}

INSTANTIATE_TEST_SUITE_P(Parameters, NodePlaybackThreadsScript,
                         ::testing::Values(ScriptCase{"ToleranceRaised", "gif_tolerance", 0, 8},
                                           ScriptCase{"CropTurnedOn", "gif_crop", 0, 1},
                                           ScriptCase{"FewerColours", "gif_colours", 0, 3},
                                           ScriptCase{"PlaybackToOnce", "gif_playback", 1, 2},
                                           ScriptCase{"PlaybackToNone", "gif_playback", 1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
