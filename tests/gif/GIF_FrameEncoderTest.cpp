#include "GIF_FrameEncoder.h"

#include "GIF_StreamWriter.h"
#include "GifTestFrames.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

const int32_t width = 40;
const int32_t height = 30;

std::vector<Bytes> photoClip()
{
    std::vector<Bytes> frames;
    for (uint32_t seed = 1; seed <= 3; ++seed)
        frames.push_back(photoFrame(width, height, seed));
    // A frame equal to the one before: every pixel unchanged.
    frames.push_back(frames.back());
    return frames;
}

Bytes fileOf(const std::string &path)
{
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    std::remove(path.c_str());
    return bytes;
}

class PreparedBlocks : public testing::TestWithParam<bool>
{
};

// On the encoder's own thread, as the threaded writer's tests check at more.
TEST_P(PreparedBlocks, GiveTheFileThatAddFrameWrites)
{
    const bool diffusion = GetParam();
    const std::vector<Bytes> frames = photoClip();
    const std::string path = temporaryPath("prepared_blocks.gif");

    GIF_StreamWriter plain;
    ASSERT_TRUE(plain.open(path.c_str(), width, height, 0));
    for (const Bytes &frame : frames)
        ASSERT_TRUE(plain.addFrame(frame.data(), width, height, 0, 8, diffusion));
    ASSERT_TRUE(plain.close());
    const Bytes want = fileOf(path);

    GIF_FrameEncoder encoder;
    ASSERT_TRUE(encoder.open(width, height));
    std::vector<Bytes> blocks(frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
        ASSERT_TRUE(encoder.encode(frames[f].data(), 0, 8, diffusion, blocks[f])) << "frame " << f;
    encoder.close();
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), width, height, 0));
    for (const Bytes &block : blocks)
        ASSERT_TRUE(writer.addFrameBlock(block.data(), block.size()));
    ASSERT_TRUE(writer.close());
    const Bytes have = fileOf(path);
    EXPECT_EQ(hexOf(have), hexOf(want));
}

INSTANTIATE_TEST_SUITE_P(Modes, PreparedBlocks, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Diffusion" : "Nearest");
                         });

TEST(FrameEncoderRefusals, OpenTakesOnlyACanvasOfTheFormat)
{
    GIF_FrameEncoder encoder;
    EXPECT_FALSE(encoder.open(0, 1));
    EXPECT_FALSE(encoder.open(1, 0));
    EXPECT_FALSE(encoder.open(65536, 1));
    EXPECT_FALSE(encoder.open(1, 65536));
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    EXPECT_TRUE(encoder.open(65535, 1));
    EXPECT_FALSE(encoder.open(2, 2)) << "already open";
    EXPECT_FALSE(encoder.setThreadCount(-1));
}

struct EncodeRefusal
{
    const char *name;
    bool opened;
    bool nullFrame;
    int32_t delay;
    int32_t depth;
};

void PrintTo(const EncodeRefusal &c, std::ostream *os) { *os << c.name; }

class FrameEncoderEncode : public testing::TestWithParam<EncodeRefusal>
{
};

TEST_P(FrameEncoderEncode, RefusesOutsideTheContractAndKeepsTheBlock)
{
    const EncodeRefusal &c = GetParam();
    const Bytes frame = photoFrame(width, height, 7);
    GIF_FrameEncoder encoder;
    if (c.opened) {
        ASSERT_TRUE(encoder.open(width, height));
    }
    Bytes block = {1, 2, 3};
    EXPECT_FALSE(encoder.encode(c.nullFrame ? nullptr : frame.data(), c.delay, c.depth,
                                false, block));
    EXPECT_EQ(encoder.lastFailure(), GIF_Failure::refusedArgument);
    EXPECT_EQ(block, (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameEncoderEncode,
    testing::Values(EncodeRefusal{"NotOpen", false, false, 0, 8},
                    EncodeRefusal{"NullFrame", true, true, 0, 8},
                    EncodeRefusal{"DepthOne", true, false, 0, 1},
                    EncodeRefusal{"DepthNine", true, false, 0, 9},
                    EncodeRefusal{"NegativeDelay", true, false, -1, 8},
                    EncodeRefusal{"DelayBeyond16Bits", true, false, 65536, 8}),
    [](const testing::TestParamInfo<EncodeRefusal> &info) {
        return std::string(info.param.name);
    });

// A writer's frame buffer holds the previous frame only when it mapped that
// frame itself, so frames and blocks never meet in one file.
struct BlockRefusal
{
    const char *name;
    std::function<bool(GIF_StreamWriter &, const Bytes &frame, const Bytes &block)> calls;
    GIF_Failure failure;
};

void PrintTo(const BlockRefusal &c, std::ostream *os) { *os << c.name; }

class WriterBlocks : public testing::TestWithParam<BlockRefusal>
{
};

TEST_P(WriterBlocks, RefusedOutsideTheContract)
{
    const BlockRefusal &c = GetParam();
    const Bytes frame = photoFrame(width, height, 9);
    GIF_FrameEncoder encoder;
    ASSERT_TRUE(encoder.open(width, height));
    Bytes block;
    ASSERT_TRUE(encoder.encode(frame.data(), 0, 8, false, block));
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
    testing::Values(
        BlockRefusal{"NullBlock",
                     [](GIF_StreamWriter &w, const Bytes &, const Bytes &) {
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
                         const uint8_t *frames[] = {f.data()};
                         size_t failed = 9;
                         return w.addFrameBlock(b.data(), b.size()) &&
                                w.addFrames(frames, 1, width, height, 0, 8, false, failed);
                     },
                     GIF_Failure::refusedArgument}),
    [](const testing::TestParamInfo<BlockRefusal> &info) {
        return std::string(info.param.name);
    });

TEST(WriterBlocks, RefusedWithNoFileOpen)
{
    GIF_StreamWriter writer;
    const uint8_t byte = 0x21;
    EXPECT_FALSE(writer.addFrameBlock(&byte, 1));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);
}

TEST(WriterBlocks, FailedWriteIsReportedThenAndAfter)
{
    const Bytes frame = photoFrame(width, height, 11);
    GIF_FrameEncoder encoder;
    ASSERT_TRUE(encoder.open(width, height));
    Bytes block;
    ASSERT_TRUE(encoder.encode(frame.data(), 0, 8, false, block));
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open("/dev/full", width, height, 0));
    EXPECT_FALSE(writer.addFrameBlock(block.data(), block.size()));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::flush);
    EXPECT_FALSE(writer.addFrameBlock(block.data(), block.size()));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::write);
    EXPECT_FALSE(writer.close());
}

}
