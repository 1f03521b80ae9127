#include "RenderEndScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Frames encoded during the render give the file and the messages of
// encoding at render end, however the frames come, whatever the scripts do,
// and wherever the frames are kept; the node's work stops cleanly when a
// render starts again or the node goes.

namespace {

// Noise in a frame large enough that the background thread is still
// encoding when the next operation comes.
std::unique_ptr<PXL_Raster> slowNoise(fpreal t)
{
    unsigned seed = 777u + unsigned(std::lround(t * 24));
    return makeRaster(256, 192, PXL_FLOAT32, PXL_PACK_RGB, [&seed](int, int, int) {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0xff) / 256;
    });
}

// The same noise every frame under a square that moves: each frame's
// unchanged pixels are written transparent only where the frame before it
// was read as it was mapped.
std::unique_ptr<PXL_Raster> slowNoiseUnderSquare(fpreal t)
{
    const int left = 16 * int(std::lround(t * 24));
    unsigned seed = 777u;
    return makeRaster(256, 192, PXL_FLOAT32, PXL_PACK_RGB, [&seed, left](int x, int y, int) {
        seed = seed * 1103515245u + 12345u;
        const bool square = x >= left && x < left + 16 && y >= 40 && y < 56;
        return square ? 0.9f : float((seed >> 16) & 0xff) / 256;
    });
}

class RenderEndBackground : public RenderEnd {
public:
    // The file of a render of frames 1..last, its messages, and where it
    // stopped; the file is removed.
    std::vector<uint8_t> renderedFile(int last, std::vector<std::string> &messages,
                                      HOST_RenderStop &stop)
    {
        const HOST_RenderOutcome outcome = driver.render(*node, 1, last);
        stop = outcome.stop;
        messages.clear();
        for (const OP_ErrorRecord &error : node->getErrors())
            messages.push_back(error.message);
        std::vector<uint8_t> bytes;
        readFileBytes(file, bytes);
        std::remove(file.c_str());
        return bytes;
    }

    std::vector<uint8_t> renderedFile(int last)
    {
        std::vector<std::string> messages;
        HOST_RenderStop stop;
        std::vector<uint8_t> bytes = renderedFile(last, messages, stop);
        EXPECT_EQ(stop, HOST_RENDER_COMPLETED);
        EXPECT_TRUE(messages.empty()) << messages.front();
        return bytes;
    }

    // The counts of frames encoded that a render of frames 1..4 reports, in
    // the order they came.
    std::vector<int64> reportedCounts()
    {
        std::mutex lock;
        std::vector<int64> reported;
        node->setFramesEncodedCallback([&](int64 frames) {
            const std::lock_guard<std::mutex> hold(lock);
            reported.push_back(frames);
        });
        renderedFile(4);
        node->setFramesEncodedCallback(nullptr);
        return reported;
    }

    // The same render with every frame encoded at render end.
    std::vector<uint8_t> renderedAtTheEnd(int last)
    {
        node->setBackgroundEncoding(false);
        std::vector<uint8_t> bytes = renderedFile(last);
        node->setBackgroundEncoding(true);
        return bytes;
    }
};

void expectSameFile(const std::vector<uint8_t> &have, const std::vector<uint8_t> &want)
{
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the same " << want.size()
                              << " bytes";
}

struct BackgroundCase {
    const char *name;
    Clip (*clip)();
    bool dither;
    // 0: every CPU the process may use.
    int32 threads;
};

void PrintTo(const BackgroundCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThread : public RenderEndBackground,
                                  public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RenderEndBackgroundThread, WritesTheFileOfEncodingAtTheEnd)
{
    const BackgroundCase &c = GetParam();
    const Clip clip = c.clip();
    const int last = int(clip.pictures.size());
    node->setThreadCount(c.threads);
    showClip(clip);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(last);
    expectSameFile(renderedFile(last), want);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RenderEndBackgroundThread,
    ::testing::Values(BackgroundCase{"FewColoursNearest", fewColours, false, 1},
                      BackgroundCase{"FewColoursDither", fewColours, true, 1},
                      BackgroundCase{"GradientsNearest", gradients, false, 1},
                      BackgroundCase{"GradientsDither", gradients, true, 1},
                      BackgroundCase{"GradientsNearestAllThreads", gradients, false, 0},
                      BackgroundCase{"GradientsDitherAllThreads", gradients, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// How captured frames reach the background thread.
enum class Arrival {
    asCaptured,
    // Each frame only once every frame before it is encoded.
    slowly,
    // The thread is held after the first frame's block until the last frame
    // is captured, then finds all the others queued at once.
    inABurst,
};

struct ArrivalCase {
    const char *name;
    bool dither;
    Arrival arrival;
};

void PrintTo(const ArrivalCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThreadArrival : public RenderEndBackground,
                                         public ::testing::WithParamInterface<ArrivalCase> {};

// At 8 threads, diffusion keeps up to 8 frames mapping at once, each behind
// the one before it, and nearest colour encodes blocks behind the mapping;
// the blocks are those of encoding at the end however the frames come.
TEST_P(RenderEndBackgroundThreadArrival, WritesTheFileOfEncodingAtTheEnd)
{
    const ArrivalCase &c = GetParam();
    const int last = 9;
    node->setThreadCount(8);
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(last);

    std::mutex lock;
    std::condition_variable changed;
    int64 encoded = 0;
    bool allCaptured = false;
    std::vector<int64> reported;
    node->setFramesEncodedCallback([&](int64 frames) {
        std::unique_lock<std::mutex> hold(lock);
        reported.push_back(frames);
        encoded = frames;
        changed.notify_all();
        if (c.arrival == Arrival::inABurst)
            changed.wait(hold, [&] { return allCaptured; });
    });
    if (c.arrival == Arrival::slowly)
        node->setScriptHook(ROP_PRE_FRAME_SCRIPT, [&](fpreal t) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return encoded >= std::lround(t * 24); });
            return true;
        });
    if (c.arrival == Arrival::inABurst)
        node->setScriptHook(ROP_POST_FRAME_SCRIPT, [&](fpreal t) {
            const std::lock_guard<std::mutex> hold(lock);
            allCaptured = std::lround(t * 24) == last - 1;
            changed.notify_all();
            return true;
        });
    expectSameFile(renderedFile(last), want);
    node->setScriptHook(ROP_PRE_FRAME_SCRIPT, nullptr);
    node->setScriptHook(ROP_POST_FRAME_SCRIPT, nullptr);
    node->setFramesEncodedCallback(nullptr);
    EXPECT_EQ(reported, (std::vector<int64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, RenderEndBackgroundThreadArrival,
    ::testing::Values(ArrivalCase{"NearestAsCaptured", false, Arrival::asCaptured},
                      ArrivalCase{"NearestSlowly", false, Arrival::slowly},
                      ArrivalCase{"NearestInABurst", false, Arrival::inABurst},
                      ArrivalCase{"DitherAsCaptured", true, Arrival::asCaptured},
                      ArrivalCase{"DitherSlowly", true, Arrival::slowly},
                      ArrivalCase{"DitherInABurst", true, Arrival::inABurst}),
    [](const auto &info) { return std::string(info.param.name); });

// Render end writes what the frames were when they were captured: frames
// altered in place afterwards, which no caller may do, show which blocks went
// into the file.
// Render end writes the blocks made during the render and encodes nothing
// itself: no frame is reported encoded after the post-render script.
TEST_F(RenderEndBackground, BlocksMadeWhileTheThreadRanAreWritten)
{
    const Clip clip = gradients();
    showClip(clip);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dither" : "nearest");
        setDither(dither);
        const std::vector<uint8_t> want = renderedAtTheEnd(4);
        std::atomic<bool> ended{false};
        std::atomic<int> reportsAfterTheEnd{0};
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&ended](fpreal) {
            ended = true;
            return true;
        });
        node->setFramesEncodedCallback([&](int64) {
            if (ended)
                ++reportsAfterTheEnd;
        });
        expectSameFile(renderedFile(4), want);
        node->setFramesEncodedCallback(nullptr);
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
        EXPECT_EQ(reportsAfterTheEnd, 0);
    }
}

// Frames changed after they were encoded (only a test can change them) are
// encoded again: the file always shows the frames the node keeps.
TEST_F(RenderEndBackground, FramesChangedSinceTheirBlocksAreEncodedAgain)
{
    const Clip clip = gradients();
    showClip(clip);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dither" : "nearest");
        setDither(dither);
        const std::vector<uint8_t> captured = renderedAtTheEnd(4);
        atRenderEnd(*this, [](auto &frames) {
            for (std::vector<uint8> &frame : frames)
                std::fill(frame.begin(), frame.end(), uint8(0));
        });
        const std::vector<uint8_t> blackened = renderedAtTheEnd(4);
        EXPECT_FALSE(blackened == captured) << "the clip must show the difference";
        expectSameFile(renderedFile(4), blackened);
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
    }
}

enum class Script { PreRender, PostRender };

struct DitherScriptCase {
    const char *name;
    Script script;
    bool ditherAfterScript;
};

void PrintTo(const DitherScriptCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThreadDither : public RenderEndBackground,
                                        public ::testing::WithParamInterface<DitherScriptCase> {};

TEST_P(RenderEndBackgroundThreadDither, FileFollowsTheToggleAsRenderEndReadsIt)
{
    const DitherScriptCase &c = GetParam();
    const Clip clip = gradients();
    showClip(clip);
    setDither(c.ditherAfterScript);
    const std::vector<uint8_t> want = renderedAtTheEnd(4);

    setDither(!c.ditherAfterScript);
    node->setScriptHook(c.script == Script::PreRender ? ROP_PRE_RENDER_SCRIPT
                                                      : ROP_POST_RENDER_SCRIPT,
                        [this, &c](fpreal) {
                            setDither(c.ditherAfterScript);
                            return true;
                        });
    expectSameFile(renderedFile(4), want);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RenderEndBackgroundThreadDither,
    ::testing::Values(DitherScriptCase{"PreRenderTurnsItOn", Script::PreRender, true},
                      DitherScriptCase{"PreRenderTurnsItOff", Script::PreRender, false},
                      DitherScriptCase{"PostRenderTurnsItOn", Script::PostRender, true},
                      DitherScriptCase{"PostRenderTurnsItOff", Script::PostRender, false}),
    [](const auto &info) { return std::string(info.param.name); });

class RenderEndBackgroundThreadModes : public RenderEndBackground,
                                       public ::testing::WithParamInterface<bool> {};

// Frame 3 of 5 has another size: the render stops there with its message and
// no render end, leaving the user's file alone; the next render is whole.
TEST_P(RenderEndBackgroundThreadModes, FailedFrameLeavesNoFileAndTheNextRenderIsWhole)
{
    node->setBackgroundEncoding(GetParam());
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFile(file, earlier);
    comp->setPlane(
        "C", [](fpreal t) { return std::lround(t * 24) == 2 ? makeSolid(8, 8) : slowNoise(t); });
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 5);
    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_FRAME);
    EXPECT_EQ(outcome.frame, 3);
    ASSERT_EQ(node->getErrors().size(), 1u);
    EXPECT_EQ(node->getErrors()[0].message, "Zembra: Unable to process COP2 node raster.");
    std::vector<uint8> have;
    EXPECT_TRUE(readFileBytes(file, have));
    EXPECT_EQ(have, earlier);
    EXPECT_EQ(temporaryFilesBeside(file), 0);

    comp->setPlane("C", slowNoise);
    const std::vector<uint8_t> whole = renderedFile(5);
    if (GetParam())
        expectSameFile(whole, renderedAtTheEnd(5));
    else
        EXPECT_FALSE(whole.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndBackgroundThreadModes, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "Background" : "AtTheEnd");
                         });

// The host starts a render again before the last one ended, while its frames
// are still being encoded: the new render waits for that work and is whole.
TEST_F(RenderEndBackground, RenderStartedAgainWhileTheThreadEncodes)
{
    comp->setPlane("C", slowNoise);
    setDither(true);
    const std::vector<uint8_t> want = renderedAtTheEnd(6);
    for (int round = 0; round < 3; ++round) {
        node->onRenderStart(6, 0, 5.0 / 24);
        for (int f = 0; f < 6; ++f)
            ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    }
    EXPECT_FALSE(fileExists(file));
    expectSameFile(renderedFile(6), want);
}

class RenderEndBackgroundThreadDeleted : public RenderEndBackground,
                                         public ::testing::WithParamInterface<bool> {};

// With diffusion, several frames are in flight on the encoder's workers when
// the node goes.
TEST_P(RenderEndBackgroundThreadDeleted, NodeDeletedWhileTheThreadEncodes)
{
    node->setThreadCount(8);
    comp->setPlane("C", slowNoise);
    setDither(GetParam());
    node->onRenderStart(6, 0, 5.0 / 24);
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    ASSERT_TRUE(out->destroyNode(node));
    node = nullptr;
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(temporaryFilesBeside(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndBackgroundThreadDeleted, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "Dither" : "Nearest");
                         });

// The host hears of every frame once it is encoded: one by one from the
// background thread, all at once when render end encodes them.
TEST_P(RenderEndBackgroundThreadModes, FramesEncodedAreReportedToTheHost)
{
    node->setBackgroundEncoding(GetParam());
    comp->setPlane("C", slowNoise);
    EXPECT_EQ(reportedCounts(),
              GetParam() ? (std::vector<int64>{1, 2, 3, 4}) : (std::vector<int64>{4}));
}

class RenderEndBackgroundThreadSetting : public RenderEndBackground {};

// The environment turns encoding during the render off for a host; the
// program that drives the render decides instead once it has set it.
TEST_F(RenderEndBackgroundThreadSetting, ProgramsSettingTakesThePlaceOfTheEnvironments)
{
    comp->setPlane("C", slowNoise);
    const ScopedVariable off("ZEMBRA_BACKGROUND", "0");
    EXPECT_EQ(reportedCounts(), (std::vector<int64>{4})) << "all at render end";
    node->setBackgroundEncoding(true);
    EXPECT_EQ(reportedCounts(), (std::vector<int64>{1, 2, 3, 4})) << "each as it is encoded";
}

// Frames and blocks kept in the temporary file rather than in memory
// (ZEMBRA_FRAME_MEMORY=0) give the file of frames kept in memory, however
// the frames are encoded, and stay the node's until the next render.
struct FramesOnDiskCase {
    const char *name;
    bool dither;
    bool background;
    int32 threads;
};

void PrintTo(const FramesOnDiskCase &c, std::ostream *os) { *os << c.name; }

class RenderEndFramesOnDisk : public RenderEndBackground,
                              public ::testing::WithParamInterface<FramesOnDiskCase> {};

TEST_P(RenderEndFramesOnDisk, WriteTheFileOfFramesInMemory)
{
    const FramesOnDiskCase &c = GetParam();
    node->setThreadCount(c.threads);
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(6);
    setDither(!c.dither);
    const std::vector<uint8_t> wantToggled = renderedAtTheEnd(6);
    setDither(c.dither);

    const ScopedVariable onDisk("ZEMBRA_FRAME_MEMORY", "0");
    node->setBackgroundEncoding(c.background);
    expectSameFile(renderedFile(6), want);
    EXPECT_EQ(node->frames.bytesInMemory(), 0u);
    EXPECT_EQ(node->frames.bytesInFile(), 6u * 256 * 192 * 4);

    // Render end again, with no render start between, writes the same file.
    ASSERT_EQ(node->onRenderEnd(), 1);
    std::vector<uint8_t> again;
    ASSERT_TRUE(readFileBytes(file, again));
    expectSameFile(again, want);

    // A post-render script that flips the toggle has the frames encoded
    // again from the file.
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [this, &c](fpreal) {
        setDither(!c.dither);
        return true;
    });
    expectSameFile(renderedFile(6), wantToggled);
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndFramesOnDisk,
                         ::testing::Values(FramesOnDiskCase{"NearestBackground", false, true, 8},
                                           FramesOnDiskCase{"DitherBackground", true, true, 8},
                                           FramesOnDiskCase{"NearestBackgroundOneThread", false,
                                                            true, 1},
                                           FramesOnDiskCase{"NearestAtTheEnd", false, false, 8},
                                           FramesOnDiskCase{"DitherAtTheEnd", true, false, 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A program that says no script changes a coding parameter has the node
// encode during the render without a copy of the frames: the file is that of
// frames kept, with the frames' memory at nothing (every capture then waits
// for the frame before it to leave the queue), and none in the temporary
// file. Encoding at render end still needs them, and keeps them.
struct CodingFixedCase {
    const char *name;
    bool dither;
    bool background;
    int32 threads;
};

void PrintTo(const CodingFixedCase &c, std::ostream *os) { *os << c.name; }

class RenderEndCodingFixed : public RenderEndBackground,
                             public ::testing::WithParamInterface<CodingFixedCase> {};

TEST_P(RenderEndCodingFixed, WritesTheFileOfKeptFramesWithoutKeepingThem)
{
    const CodingFixedCase &c = GetParam();
    node->setThreadCount(c.threads);
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(6);

    const ScopedVariable onDisk("ZEMBRA_FRAME_MEMORY", "0");
    node->setCodingFixed(true);
    node->setBackgroundEncoding(c.background);
    expectSameFile(renderedFile(6), want);
    EXPECT_EQ(node->frames.count(), 6u);
    EXPECT_EQ(node->frames.bytesInMemory(), 0u);
    EXPECT_EQ(node->frames.bytesInFile(), c.background ? 0u : 6u * 256 * 192 * 4);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndCodingFixed,
                         ::testing::Values(CodingFixedCase{"NearestOneThread", false, true, 1},
                                           CodingFixedCase{"NearestEightThreads", false, true, 8},
                                           CodingFixedCase{"DitherEightThreads", true, true, 8},
                                           CodingFixedCase{"NearestAtTheEnd", false, false, 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A coding parameter changed all the same, by a post-render script, cannot
// be honoured without the frames: render end says so and leaves the file as
// it was. The host's default keeps them and encodes them again.
TEST_F(RenderEndBackground, CodingChangedWithoutKeptFramesFailsAndLeavesTheFile)
{
    comp->setPlane("C", slowNoise);
    setDither(true);
    const std::vector<uint8_t> dithered = renderedAtTheEnd(4);
    setDither(false);
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [this](fpreal) {
        setDither(true);
        return true;
    });
    expectSameFile(renderedFile(4), dithered);

    setDither(false);
    node->setCodingFixed(true);
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFile(file, earlier);
    std::vector<std::string> messages;
    HOST_RenderStop stop;
    EXPECT_EQ(renderedFile(4, messages, stop), earlier);
    EXPECT_EQ(stop, HOST_RENDER_STOPPED_AT_END);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Zembra: A coding parameter changed after the frames were encoded, "
                            "and the frames were not kept to encode again."}));
    EXPECT_EQ(temporaryFilesBeside(file), 0);
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
}

// Background work that fails (a canvas wider than a GIF can be) ends the
// render with the message of encoding the kept frames at render end.
class RenderEndCodingFixedFailure : public RenderEndBackground,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(RenderEndCodingFixedFailure, FailedWorkGivesTheMessageOfEncodingAtTheEnd)
{
    node->setCodingFixed(GetParam());
    comp->setPlane("C", [](fpreal) {
        return makeRaster(GIF_maxCanvasSide + 1, 1, PXL_FLOAT32, PXL_PACK_RGB,
                          [](int, int, int) { return 0.5f; });
    });
    std::vector<std::string> messages;
    HOST_RenderStop stop;
    renderedFile(2, messages, stop);
    EXPECT_EQ(stop, HOST_RENDER_STOPPED_AT_END);
    EXPECT_EQ(messages, (std::vector<std::string>{"Zembra: Unable to initialize gif writer."}));
    EXPECT_EQ(node->frames.bytesInFile(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndCodingFixedFailure, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "CodingFixed" : "Host");
                         });

// The node goes while frames read back from the temporary file are in
// flight.
TEST_F(RenderEndBackground, NodeWithFramesOnDiskDeletedWhileTheThreadEncodes)
{
    node->setThreadCount(8);
    const ScopedVariable onDisk("ZEMBRA_FRAME_MEMORY", "0");
    comp->setPlane("C", slowNoise);
    setDither(true);
    node->onRenderStart(6, 0, 5.0 / 24);
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    ASSERT_TRUE(out->destroyNode(node));
    node = nullptr;
    EXPECT_FALSE(fileExists(file));
}

// The frames encoded at once within a budget of memory: each frame's bytes
// and the encoder's two frames' worth for it (its mapped pixels and its work
// area, on a canvas whose block bound is below a frame), and one frame more
// for the next taken while the oldest block is collected.
struct InFlightBudgetCase {
    const char *name;
    std::size_t memory;
    int32 width;
    int32 height;
    int32 frames;
};

void PrintTo(const InFlightBudgetCase &c, std::ostream *os) { *os << c.name; }

class BackgroundInFlightBudget : public ::testing::TestWithParam<InFlightBudgetCase> {};

TEST_P(BackgroundInFlightBudget, CountsTheFramesThatFit)
{
    const InFlightBudgetCase &c = GetParam();
    EXPECT_EQ(ROP_ZembraBackgroundEncoder::framesInFlightFor(c.memory, c.width, c.height),
              c.frames);
}

constexpr std::size_t smallFrame = 256 * 192 * 4;
constexpr std::size_t mebibyte = std::size_t(1) << 20;

INSTANTIATE_TEST_SUITE_P(
    Budgets, BackgroundInFlightBudget,
    ::testing::Values(
        InFlightBudgetCase{"NoBudgetNoBound", 0, 256, 192, 0},
        InFlightBudgetCase{"BelowOneFrameStillOne", 1, 256, 192, 1},
        InFlightBudgetCase{"ThreeExactly", 3 * 3 * smallFrame + smallFrame, 256, 192, 3},
        InFlightBudgetCase{"AByteShortOfThree", 3 * 3 * smallFrame + smallFrame - 1, 256, 192, 2},
        InFlightBudgetCase{"EightThousandSquareInARendersShare", 1446 * mebibyte, 8000, 8000, 1},
        InFlightBudgetCase{"HdInARendersShare", 1446 * mebibyte, 1920, 1080, 60},
        InFlightBudgetCase{"NoMoreThanThePoolCanUse", std::size_t(1) << 40, 256, 192,
                           GIF_maxThreads + 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Noise frames of 256 x 192 RGBA, each different.
std::vector<std::shared_ptr<const std::vector<uint8>>> noiseFrames(int count)
{
    std::vector<std::shared_ptr<const std::vector<uint8>>> frames;
    unsigned seed = 99u;
    for (int f = 0; f < count; ++f) {
        auto bytes = std::make_shared<std::vector<uint8>>(smallFrame);
        for (std::size_t k = 0; k < bytes->size(); ++k) {
            seed = seed * 1103515245u + 12345u;
            (*bytes)[k] = k % 4 == 3 ? uint8(255) : uint8(seed >> 16);
        }
        frames.push_back(std::move(bytes));
    }
    return frames;
}

// On sixteen threads, a budget of three frames in flight is what the encoder
// gets and the most frames the thread holds is one more, where no budget
// gives one per worker and one more; the blocks are those of no budget.
TEST(BackgroundInFlight, SixteenThreadsKeepTheFramesHeldWithinTheBudget)
{
    const auto frames = noiseFrames(12);
    const auto encode = [&frames](std::size_t memory, int32 &inFlight, std::size_t &held) {
        ROP_ZembraFrameStore store;
        ROP_ZembraBackgroundEncoder encoder;
        encoder.begin(store, GIF_CodingOptions(), 16, memory, nullptr);
        for (const auto &frame : frames) {
            EXPECT_TRUE(store.append(frame));
            encoder.add(frame, 256, 192);
        }
        EXPECT_TRUE(encoder.finish());
        inFlight = encoder.framesInFlight();
        held = encoder.mostFramesHeld();
        std::vector<std::vector<uint8>> blocks(frames.size());
        for (std::size_t k = 0; k < blocks.size(); ++k)
            EXPECT_TRUE(encoder.readBlock(k, blocks[k]));
        return blocks;
    };
    int32 inFlight = 0;
    std::size_t held = 0;
    const auto want = encode(0, inFlight, held);
    EXPECT_EQ(inFlight, 17);
    const auto have = encode(3 * 3 * smallFrame + smallFrame, inFlight, held);
    EXPECT_EQ(inFlight, 3);
    EXPECT_LE(held, 4u);
    EXPECT_TRUE(have == want);
}

// A caller that keeps no copy of its frames (the Python module's clip
// writer) learns from add whether the frame was queued: not before begin,
// nor once the clip is finished, which then reads as refused.
TEST(BackgroundQueue, TellsWhetherAFrameWasQueued)
{
    const auto frames = noiseFrames(2);
    ROP_ZembraFrameStore store;
    store.setKeepingBytes(false);
    ROP_ZembraBackgroundEncoder encoder;
    EXPECT_FALSE(encoder.add(frames[0], 256, 192));
    encoder.begin(store, GIF_CodingOptions(), 2, 0, nullptr);
    ASSERT_TRUE(store.append(frames[0]));
    EXPECT_TRUE(encoder.add(frames[0], 256, 192));
    EXPECT_TRUE(encoder.finish());
    EXPECT_EQ(encoder.failure(), GIF_Failure::none);
    ASSERT_TRUE(store.append(frames[1]));
    EXPECT_FALSE(encoder.add(frames[1], 256, 192));
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.failure(), GIF_Failure::refusedArgument);
}

class RenderEndBackgroundMemory : public RenderEndBackground,
                                  public ::testing::WithParamInterface<bool> {};

// The program's budget for the frames encoded at once, down to one at a
// time, gives the file of encoding at render end.
TEST_P(RenderEndBackgroundMemory, BudgetOfFramesInFlightKeepsTheFile)
{
    node->setThreadCount(16);
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(GetParam());
    const std::vector<uint8_t> want = renderedAtTheEnd(6);
    for (const int64 memory : {int64(1), int64(3 * 3 * smallFrame + smallFrame)}) {
        node->setEncodingMemory(memory);
        expectSameFile(renderedFile(6), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndBackgroundMemory, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "Diffusion" : "Nearest");
});

}  // namespace
