// The module's clip writer, driving the node's background encoder with no
// frame copies kept, writes the file of the node's own form (one stream
// writer, the frames handed over at once with the node's delays) at every
// thread count and playback, leaves no file when it stops or a write fails,
// and holds no more frames on a long clip than its frame memory allows.
#include "PY_ClipWriter.h"

#include <GIF_CodingOptions.h>
#include <GIF_Limits.h>
#include <GIF_StreamWriter.h>
#include <TS_FileSizeLimit.h>
#include <TS_Frames.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// With the height of 48 and four bytes a pixel, a frame takes 64 * 48 * 4 = 12288 bytes, the 12
// KiB that the memory test counts with.
const int32_t width = 64;
const int32_t height = 48;

// The seed is fixed, so two calls give equal frames and a shorter clip is the start of a longer
// one. The index k moves both the shading and the square, so that neighbouring frames differ; a
// count of 0 gives an empty clip.
std::vector<std::vector<uint8_t>> clip(size_t count)
{
    std::mt19937 random(99);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t k = 0; k < count; ++k) {
        frames.push_back(makeFrame(TS_Content::rendered, width, height, random, int32_t(k)));
        paintMovingSquare(frames.back(), width, height, int32_t(k));
    }
    return frames;
}

// The file as the node writes it at render end on one thread.
std::vector<uint8_t> nodeFile(const std::string &path,
                              const std::vector<std::vector<uint8_t>> &frames,
                              const PY_ClipSettings &settings)
{
    // Frame times in seconds from 0: at 24 frames a second, frame 6 is at 0.25.
    std::vector<double> times;
    for (size_t k = 0; k < frames.size(); ++k)
        times.push_back(double(k) / settings.fps);
    // Playback none keeps these zeros; the other modes replace them with delays worked out from
    // the whole list of times.
    std::vector<int32_t> delays(frames.size(), 0);
    bool capped = false;
    if (settings.coding.playback != GIF_CodingOptions::Playback::none)
        delays = GIF_CodingOptions::frameDelays(times, capped);
    std::vector<const uint8_t *> pointers;
    for (const auto &frame : frames)
        pointers.push_back(frame.data());
    GIF_StreamWriter writer;
    size_t failed = 0;
    std::vector<uint8_t> bytes;
    // The chain stops at the first step that fails, and the file is read back only after close has
    // succeeded. A failure is recorded without ending the test, so the caller's comparison still
    // runs.
    if (!writer.open(path.c_str(), width, height, settings.coding) ||
        !writer.addFrames(pointers.data(), delays.data(), pointers.size(), width, height,
                          settings.coding.depth, settings.coding.dither, failed) ||
        !writer.close() || !readFileBytes(path, bytes))
        ADD_FAILURE() << "the node's form wrote no file";
    return bytes;
}

// One clip to write: the thread count, playback and rate go into the settings, and frames is the
// clip's length.
struct ClipCase {
    const char *name;
    int32_t threads;
    GIF_CodingOptions::Playback playback;
    double fps;
    size_t frames;
};

class ClipWriterThreads : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipWriterThreads, WritesTheNodesFile)
{
    const ClipCase &c = GetParam();
    // The same settings object later goes to nodeFile, so both files are made with equal coding
    // options.
    PY_ClipSettings settings;
    settings.threads = c.threads;
    settings.coding.playback = c.playback;
    settings.fps = c.fps;
    settings.coding.tolerance = 3;
    settings.coding.crop = true;
    const auto frames = clip(c.frames);
    const std::string path = temporaryPath(std::string("clip_") + c.name + ".gif");

    PY_ClipWriter writer;
    ASSERT_TRUE(writer.open(path, width, height, settings));
    // The writer is handed a copy, because the frames are needed again for the reference file.
    for (const auto &frame : frames)
        ASSERT_TRUE(writer.add(std::vector<uint8_t>(frame)));
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(writer.isOpen());
    std::vector<uint8_t> written;
    ASSERT_TRUE(readFileBytes(path, written));
    EXPECT_EQ(written, nodeFile(path + ".node", frames, settings));
    std::remove(path.c_str());
    std::remove((path + ".node").c_str());
}

// The lengths 13, 31 and 40 give more frames than threads. The last two rows turn that round, with
// eight threads for one frame and for none; even the empty clip must match the reference byte for
// byte.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipWriterThreads,
    testing::Values(ClipCase{"OneThreadNone", 1, GIF_CodingOptions::Playback::none, 24.0, 13},
                    ClipCase{"OneThreadLoop", 1, GIF_CodingOptions::Playback::loop, 24.0, 13},
                    ClipCase{"TwoThreadsOnce30", 2, GIF_CodingOptions::Playback::once, 30.0, 13},
                    ClipCase{"ThreeThreadsLoop23976", 3, GIF_CodingOptions::Playback::loop, 23.976,
                             31},
                    ClipCase{"EightThreadsLoop60", 8, GIF_CodingOptions::Playback::loop, 60.0, 40},
                    ClipCase{"EightThreadsOneFrame", 8, GIF_CodingOptions::Playback::loop, 24.0, 1},
                    ClipCase{"EightThreadsNoFrame", 8, GIF_CodingOptions::Playback::once, 24.0, 0}),
    [](const testing::TestParamInfo<ClipCase> &info) { return info.param.name; });

// The parameter is the thread count. It is also part of the file names, so that instances run side
// by side do not share a file.
class ClipWriterThreadStops : public testing::TestWithParam<int32_t> {};

TEST_P(ClipWriterThreadStops, DiscardLeavesTheEarlierFile)
{
    const std::string path = temporaryPath("clip_discard_" + std::to_string(GetParam()) + ".gif");
    // A file of one byte stands at the target beforehand; a size of still 1 after discard shows
    // that it was not replaced.
    std::FILE *earlier = std::fopen(path.c_str(), "wb");
    ASSERT_NE(earlier, nullptr);
    std::fputc('x', earlier);
    std::fclose(earlier);
    PY_ClipSettings settings;
    settings.threads = GetParam();
    PY_ClipWriter writer;
    ASSERT_TRUE(writer.open(path, width, height, settings));
    for (const auto &frame : clip(9))
        ASSERT_TRUE(writer.add(std::vector<uint8_t>(frame)));
    writer.discard();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    // Looks through the target's directory for a leftover whose name matches the temporary-name
    // pattern for this target.
    for (const auto &entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_FALSE(GIF_TemporaryName::matchesTarget(
            entry.path().filename().string(), std::filesystem::path(path).filename().string()));
    std::remove(path.c_str());
}

TEST_P(ClipWriterThreadStops, FullDiskFailsWithItsErrorAndLeavesNoFile)
{
    const std::string path = temporaryPath("clip_full_" + std::to_string(GetParam()) + ".gif");
    // Removes what an earlier run may have left, or the final check that no file exists would mean
    // nothing.
    std::remove(path.c_str());
    PY_ClipSettings settings;
    settings.threads = GetParam();
    std::mt19937 random(5);
    bool added = true;
    bool closed = false;
    {
        // The limit holds for the whole process, so the block ends it early. It is declared before
        // the writer and is therefore destroyed after it, which keeps it in force while the writer
        // cleans up.
        TS_FileSizeLimit limit(6000);
        PY_ClipWriter writer;
        ASSERT_TRUE(writer.open(path, width, height, settings));
        // Encoding runs in the background, so a failed write may show at a later add or not before
        // close. The loop stops at the first refusal, and close is called only if all twelve
        // frames were accepted.
        for (int k = 0; k < 12 && added; ++k)
            added = writer.add(makeFrame(TS_Content::noise, width, height, random));
        closed = added && writer.close();
        EXPECT_FALSE(writer.isOpen());
        // Either kind is accepted, as the limit may be met while writing or while flushing; the
        // error number must be EFBIG in both cases.
        EXPECT_TRUE(writer.failure() == GIF_Failure::write ||
                    writer.failure() == GIF_Failure::flush);
        EXPECT_EQ(writer.errorNumber(), EFBIG);
    }
    EXPECT_FALSE(closed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Threads, ClipWriterThreadStops, testing::Values(1, 2, 8));

class ClipWriterThreadMemory : public testing::TestWithParam<int32_t> {};

// 200 frames of 12 KiB, 2.3 MiB in all, through a frame memory of 512 KiB: the
// frames waiting stay within its quarter and those in flight within the
// encoder's bound, and the blocks, written as they come, make the node's
// file.
TEST_P(ClipWriterThreadMemory, LongClipHoldsNoMoreThanTheFrameMemory)
{
    // 524288 bytes, whose quarter is 131072: room for ten waiting frames of 12288 bytes, but not
    // for eleven.
    const std::size_t memory = std::size_t(512) << 10;
    const auto frames = clip(200);
    PY_ClipSettings settings;
    settings.threads = GetParam();
    settings.coding.playback = GIF_CodingOptions::Playback::loop;
    const std::string path = temporaryPath("clip_long_" + std::to_string(GetParam()) + ".gif");

    PY_ClipWriter writer(memory);
    ASSERT_TRUE(writer.open(path, width, height, settings));
    for (const auto &frame : frames)
        ASSERT_TRUE(writer.add(std::vector<uint8_t>(frame)));
    ASSERT_TRUE(writer.close());
    // Read after close, when the counts cover the whole clip. The reference belongs to the writer,
    // so it must not outlive it.
    const ROP_ZembraBackgroundEncoder &encoding = writer.encoding();
    EXPECT_LE(encoding.mostBytesWaiting(), memory / 4);
    EXPECT_GE(encoding.framesInFlight(), 1);
    // At most 2 frames in flight with one thread and 9 with eight. The next line allows one more
    // to be held, so at most 3 and 10.
    EXPECT_LE(encoding.framesInFlight(), GetParam() + 1);
    EXPECT_LE(encoding.mostFramesHeld(), std::size_t(encoding.framesInFlight()) + 1);
    std::vector<uint8_t> written;
    ASSERT_TRUE(readFileBytes(path, written));
    EXPECT_EQ(written, nodeFile(path + ".node", frames, settings));
    std::remove(path.c_str());
    std::remove((path + ".node").c_str());
}

INSTANTIATE_TEST_SUITE_P(Threads, ClipWriterThreadMemory, testing::Values(1, 8));

}  // namespace
