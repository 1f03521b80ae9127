/*
 * Compares GIF data made in two steps with GIF data written in one. Frames go into a frame encoder
 * through open, add and finish, the finished blocks come out of takeBlocks, and a stream writer
 * appends them with addFrameBlock. The resulting file must equal, byte for byte, the one the
 * writer gives when it is handed the frames itself. Further tests vary the threads and the frames
 * in flight, which may change the timing but not the blocks. The rest pin down refusals: bad
 * sizes, calls out of order, and blocks mixed with frames in one file.
 */
#include "GIF_FrameEncoder.h"

#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"
#include "GIF_TestFrames.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A frame is 40 x 30 = 1200 pixels, 4800 bytes at four bytes a pixel.
const int32_t width = 40;
const int32_t height = 30;

// Gives four frames, from seeds 1, 2, 3 and 3 again, so that both changed and wholly unchanged
// frames pass through the code under test.
std::vector<Bytes> photoClip()
{
    std::vector<Bytes> frames;
    for (uint32_t seed = 1; seed <= 3; ++seed)
        frames.push_back(photoFrame(width, height, seed));
    // A frame equal to the one before: every pixel unchanged.
    frames.push_back(frames.back());
    return frames;
}

// Reads the file and then deletes it, so a test can write a second file to the same path and know
// that the bytes come from that second run. A failed read is recorded as a test failure, but the
// caller still goes on.
Bytes fileOf(const std::string &path)
{
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    std::remove(path.c_str());
    return bytes;
}

// The block of one frame, encoded as a clip's first.
Bytes firstBlock(const Bytes &frame)
{
    GIF_FrameEncoder encoder;
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and this
    // function must return one.
    EXPECT_TRUE(encoder.open(width, height, 0, 8, false));
    EXPECT_TRUE(encoder.add(frame.data()));
    EXPECT_TRUE(encoder.finish());
    std::vector<Bytes> blocks = encoder.takeBlocks();
    // Anything but exactly one block gives an empty result, which the callers turn into a fatal
    // failure before they use it.
    return blocks.size() == 1 ? blocks[0] : Bytes();
}

// The parameter chooses the mapping: true for diffusion, false for nearest colour.
class PreparedBlocks : public testing::TestWithParam<bool> {};

// On the encoder's own thread, as the threaded writer's tests check at more.
TEST_P(PreparedBlocks, GiveTheFileThatAddFrameWrites)
{
    const bool diffusion = GetParam();
    const std::vector<Bytes> frames = photoClip();
    const std::string path = temporaryPath("prepared_blocks.gif");

    // The reference file: the writer maps and encodes the frames itself.
    GIF_StreamWriter plain;
    ASSERT_TRUE(plain.open(path.c_str(), width, height, 0));
    for (const Bytes &frame : frames)
        ASSERT_TRUE(plain.addFrame(frame.data(), width, height, 0, 8, diffusion));
    ASSERT_TRUE(plain.close());
    const Bytes want = fileOf(path);

    GIF_FrameEncoder encoder;
    ASSERT_TRUE(encoder.open(width, height, 0, 8, diffusion));
    for (size_t f = 0; f < frames.size(); ++f) {
        // The encoder is given no frame size here: it reads as many pixels as open was told, so
        // the vector must hold at least width x height x 4 bytes.
        ASSERT_TRUE(encoder.add(frames[f].data())) << "frame " << f;
        EXPECT_EQ(encoder.blockCount(), f + 1) << "one thread encodes at once";
    }
    ASSERT_TRUE(encoder.finish());
    const std::vector<Bytes> blocks = encoder.takeBlocks();
    EXPECT_EQ(encoder.blockCount(), 0u) << "the blocks are handed over";
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), width, height, 0));
    // The blocks go in the order of the frames. Unchanged pixels are written as transparent, so a
    // block shows the right picture only on top of the frames before it.
    for (const Bytes &block : blocks)
        ASSERT_TRUE(writer.addFrameBlock(block.data(), block.size()));
    ASSERT_TRUE(writer.close());
    const Bytes have = fileOf(path);
    // Compared as hex text, so that a mismatch prints readable bytes.
    EXPECT_EQ(hexOf(have), hexOf(want));
}

INSTANTIATE_TEST_SUITE_P(Modes, PreparedBlocks, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             // The name becomes part of the test's name, which gtest allows to
                             // hold only letters, digits and underscores.
                             return std::string(info.param ? "Diffusion" : "Nearest");
                         });

// The blocks of the clip on `threads` threads with at most `inFlight` frames
// in flight, and the count the clip got.
std::vector<Bytes> clipBlocks(const std::vector<Bytes> &frames, bool diffusion, int32_t threads,
                              int32_t inFlight, int32_t &got)
{
    GIF_FrameEncoder encoder;
    // Both settings are made before open, since the clip's count of frames in flight is read right
    // after it.
    EXPECT_TRUE(encoder.setThreadCount(threads));
    EXPECT_TRUE(encoder.setFramesInFlight(inFlight));
    EXPECT_TRUE(encoder.open(width, height, 0, 8, diffusion));
    // Must be read while the clip is open: after finish the count is 0.
    got = encoder.framesInFlight();
    for (const Bytes &frame : frames)
        EXPECT_TRUE(encoder.add(frame.data()));
    EXPECT_TRUE(encoder.finish());
    EXPECT_EQ(encoder.framesInFlight(), 0) << "no clip is open after finish";
    return encoder.takeBlocks();
}

// One limit and the count expected from it. With 8 workers the ceiling is 8 + 1 = 9, so a limit of
// 3 gives 3 and a limit of 100 gives 9. A limit of 0 sets no bound and also gives 9.
struct InFlightCase {
    const char *caseName;
    bool diffusion;
    int32_t limit;
    // What the clip gets on 8 workers: one per worker and one more at most.
    int32_t got;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const InFlightCase &c, std::ostream *os) { *os << c.caseName; }

class FramesInFlight : public testing::TestWithParam<InFlightCase> {};

// However few frames may be in flight, the blocks are those of one thread.
TEST_P(FramesInFlight, BoundTheClipAndKeepItsBlocks)
{
    const InFlightCase &c = GetParam();
    std::vector<Bytes> frames = photoClip();
    // Nine more frames make a clip of 13, longer than the largest count of 9, so even the
    // unbounded case can't hold the whole clip in flight.
    for (uint32_t seed = 4; seed <= 12; ++seed)
        frames.push_back(photoFrame(width, height, seed));
    int32_t alone = 0;
    const std::vector<Bytes> want = clipBlocks(frames, c.diffusion, 1, 0, alone);
    // One thread gets a count of 1 although the limit passed is 0, that is, unbounded.
    EXPECT_EQ(alone, 1);
    int32_t got = 0;
    const std::vector<Bytes> have = clipBlocks(frames, c.diffusion, 8, c.limit, got);
    EXPECT_EQ(got, c.got);
    // Fatal, because the loop below indexes both vectors by the size of one.
    ASSERT_EQ(have.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f)
        EXPECT_EQ(hexOf(have[f]), hexOf(want[f])) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Limits, FramesInFlight,
                         testing::Values(InFlightCase{"NearestUnbounded", false, 0, 9},
                                         InFlightCase{"NearestOneAtATime", false, 1, 1},
                                         InFlightCase{"NearestTwo", false, 2, 2},
                                         InFlightCase{"NearestThree", false, 3, 3},
                                         InFlightCase{"NearestBeyondTheThreads", false, 100, 9},
                                         InFlightCase{"DiffusionOneAtATime", true, 1, 1},
                                         InFlightCase{"DiffusionTwo", true, 2, 2},
                                         InFlightCase{"DiffusionThree", true, 3, 3}),
                         [](const testing::TestParamInfo<InFlightCase> &info) {
                             return info.param.caseName;
                         });

// A plain suite beside the parameterised one of the same name: gtest registers the other as
// Limits/FramesInFlight, so the two don't clash.
TEST(FramesInFlight, NegativeCountIsRefused)
{
    GIF_FrameEncoder encoder;
    ASSERT_TRUE(encoder.setFramesInFlight(2));
    EXPECT_FALSE(encoder.setFramesInFlight(-1));
    // Eight threads would allow up to 9 frames, so the 2 read below can come only from the first,
    // accepted call.
    ASSERT_TRUE(encoder.setThreadCount(8));
    ASSERT_TRUE(encoder.open(width, height, 0, 8, false));
    EXPECT_EQ(encoder.framesInFlight(), 2) << "the refused count changed nothing";
}

TEST(FramesInFlight, FrameMemoryIsTheMappedPixelsAndTheWorkArea)
{
    // Two areas of 4 bytes a pixel: 100 x 10 = 1000 pixels take 4000 + 4000 = 8000 bytes. The
    // larger canvas below has 64,000,000 pixels and takes 512,000,000 bytes.
    EXPECT_EQ(GIF_FrameEncoder::frameMemory(100, 10), size_t(1000 * 4 + 1000 * 4));
    const size_t pixels = size_t(8000) * 8000;
    EXPECT_EQ(GIF_FrameEncoder::frameMemory(8000, 8000), pixels * 8);
}

// The arguments of one open that must fail. Each case breaks a single limit and keeps the other
// values acceptable, so the refusal can be traced to that limit.
struct OpenRefusal {
    const char *name;
    int32_t width;
    int32_t height;
    int32_t delay;
    int32_t depth;
};

void PrintTo(const OpenRefusal &c, std::ostream *os) { *os << c.name; }

class FrameEncoderOpen : public testing::TestWithParam<OpenRefusal> {};

TEST_P(FrameEncoderOpen, TakesOnlyAClipOfTheFormat)
{
    // A side of 0 is refused here, although the stream writer does open a 0 x 0 canvas.
    const OpenRefusal &c = GetParam();
    GIF_FrameEncoder encoder;
    EXPECT_FALSE(encoder.open(c.width, c.height, c.delay, c.depth, false));
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    // The temporary frame lives until the end of the full expression, so its pointer is valid
    // during the call. What is refused is adding without an open clip.
    EXPECT_FALSE(encoder.add(photoFrame(1, 1, 3).data())) << "not open";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameEncoderOpen,
    testing::Values(OpenRefusal{"NoWidth", 0, 1, 0, 8}, OpenRefusal{"NoHeight", 1, 0, 0, 8},
                    OpenRefusal{"WidthBeyond16Bits", GIF_maxCanvasSide + 1, 1, 0, 8},
                    OpenRefusal{"HeightBeyond16Bits", 1, GIF_maxCanvasSide + 1, 0, 8},
                    OpenRefusal{"DepthOne", 4, 4, 0, 1}, OpenRefusal{"DepthNine", 4, 4, 0, 9},
                    OpenRefusal{"NegativeDelay", 4, 4, -1, 8},
                    OpenRefusal{"DelayBeyond16Bits", 4, 4, GIF_maxDelay + 1, 8}),
    [](const testing::TestParamInfo<OpenRefusal> &info) { return std::string(info.param.name); });

TEST(FrameEncoderRefusals, CallsOutOfOrder)
{
    // One encoder goes through all the steps, so the test also shows that a refused call leaves it
    // usable.
    GIF_FrameEncoder encoder;
    EXPECT_FALSE(encoder.setThreadCount(-1));
    EXPECT_FALSE(encoder.finish());
    EXPECT_FALSE(encoder.wait());
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    // The accepted edge of the limits: the longest side, the longest delay and depth 2, the
    // smallest depth taken.
    ASSERT_TRUE(encoder.open(GIF_maxCanvasSide, 1, GIF_maxDelay, 2, true));
    EXPECT_FALSE(encoder.open(2, 2, 0, 8, false)) << "already open";
    EXPECT_FALSE(encoder.add(nullptr));
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    const Bytes frame = photoFrame(width, height, 7);
    // Drops the open clip without finish. Only after that can the same encoder open a clip of
    // another size.
    encoder.close();
    ASSERT_TRUE(encoder.open(width, height, 0, 8, false));
    ASSERT_TRUE(encoder.add(frame.data()));
    ASSERT_TRUE(encoder.finish());
    EXPECT_FALSE(encoder.add(frame.data())) << "after finish";
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    EXPECT_EQ(encoder.blockCount(), 1u) << "a refused frame leaves the blocks";
}

// A writer's frame buffer holds the previous frame only when it mapped that
// frame itself, so frames and blocks never meet in one file.
struct BlockRefusal {
    const char *name;
    // Makes the calls in order and returns the result of the last. The steps are joined with &&,
    // so a later call runs only if the earlier ones were accepted.
    std::function<bool(GIF_StreamWriter &, const Bytes &frame, const Bytes &block)> calls;
    GIF_Failure failure;
};

void PrintTo(const BlockRefusal &c, std::ostream *os) { *os << c.name; }

class WriterBlocks : public testing::TestWithParam<BlockRefusal> {};

TEST_P(WriterBlocks, RefusedOutsideTheContract)
{
    const BlockRefusal &c = GetParam();
    const Bytes frame = photoFrame(width, height, 9);
    // Made for the same canvas as the writer's, so that the order or the arguments of the calls
    // are what gets refused, not the size.
    const Bytes block = firstBlock(frame);
    ASSERT_FALSE(block.empty());
    const std::string path = temporaryPath("writer_blocks.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), width, height, 0));
    EXPECT_FALSE(c.calls(writer, frame, block));
    EXPECT_EQ(writer.lastFailure(), c.failure);
    writer.close();
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterBlocks,
    testing::Values(BlockRefusal{"NullBlock",
                                 [](GIF_StreamWriter &w, const Bytes &, const Bytes &) {
                                     // The size is not zero, so the null pointer alone is the
                                     // reason for the refusal.
                                     return w.addFrameBlock(nullptr, 10);
                                 },
                                 GIF_Failure::refusedArgument},
                    BlockRefusal{"EmptyBlock",
                                 [](GIF_StreamWriter &w, const Bytes &, const Bytes &b) {
                                     return w.addFrameBlock(b.data(), 0);
                                 },
                                 GIF_Failure::refusedArgument},
                    BlockRefusal{"BlockAfterAFrame",
                                 [](GIF_StreamWriter &w, const Bytes &f, const Bytes &b) {
                                     return w.addFrame(f.data(), width, height, 0, 8, false) &&
                                            w.addFrameBlock(b.data(), b.size());
                                 },
                                 GIF_Failure::refusedArgument},
                    BlockRefusal{"FrameAfterABlock",
                                 [](GIF_StreamWriter &w, const Bytes &f, const Bytes &b) {
                                     return w.addFrameBlock(b.data(), b.size()) &&
                                            w.addFrame(f.data(), width, height, 0, 8, false);
                                 },
                                 GIF_Failure::refusedArgument},
                    BlockRefusal{"FramesAfterABlock",
                                 [](GIF_StreamWriter &w, const Bytes &f, const Bytes &b) {
                                     // addFrames takes an array of frame pointers and its length.
                                     // A single frame is enough to show that it keeps the same
                                     // rule as addFrame.
                                     const uint8_t *frames[] = {f.data()};
                                     size_t failed = 9;
                                     return w.addFrameBlock(b.data(), b.size()) &&
                                            w.addFrames(frames, 1, width, height, 0, 8, false,
                                                        failed);
                                 },
                                 GIF_Failure::refusedArgument}),
    [](const testing::TestParamInfo<BlockRefusal> &info) { return std::string(info.param.name); });

TEST(WriterBlocks, RefusedWithNoFileOpen)
{
    GIF_StreamWriter writer;
    // 0x21 is how a frame's Graphic Control Extension begins, so the byte itself is a plausible
    // start of a block.
    const uint8_t byte = 0x21;
    EXPECT_FALSE(writer.addFrameBlock(&byte, 1));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);
}

TEST(WriterBlocks, FailedWriteIsReportedThenAndAfter)
{
    const Bytes frame = photoFrame(width, height, 11);
    const Bytes block = firstBlock(frame);
    ASSERT_FALSE(block.empty());
    GIF_StreamWriter writer;
    // On Linux this device can be opened, but writing to it fails as if the disk were full.
    ASSERT_TRUE(writer.open("/dev/full", width, height, 0));
    EXPECT_FALSE(writer.addFrameBlock(block.data(), block.size()));
    // The two calls fail at different stages. The first block is taken into the buffer and fails
    // when flushed; the second already fails at the write, which shows that the error stays with
    // the writer.
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::flush);
    EXPECT_FALSE(writer.addFrameBlock(block.data(), block.size()));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::write);
    EXPECT_FALSE(writer.close());
}

}  // namespace
