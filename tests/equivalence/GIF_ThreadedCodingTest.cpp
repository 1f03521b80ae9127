/*
 * Encodes one synthetic clip again and again through a GIF writer and compares the resulting files
 * byte for byte. Each parameterised test builds the clip once and encodes it for reference with
 * one thread and one call per frame, then repeats this for the other pairs of thread count and
 * call style. Settings, delays and path stay the same within a test, so a difference can come only
 * from the threads or the way the frames were handed over.
 */
#include "TS_Frames.h"

#include "GIF_FrameEncoder.h"
#include "GIF_StreamWriter.h"

#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

// With a tolerance, cropped frames, fewer colours or a delay per frame, every
// thread count and every way of handing the frames over writes the bytes of
// one thread taking one frame at a time.

namespace {

using Bytes = std::vector<uint8_t>;

struct CodingCase {
    const char *name;
    int32_t tolerance;
    bool crop;
    int32_t depth;
    bool delays;  // a delay of its own for every frame, else 0
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void PrintTo(const CodingCase &c, std::ostream *os) { *os << c.name; }

// The first four cases each change one setting from tolerance 0, no crop, depth 8 and no delays;
// the last changes all four together, with a tolerance and depth of its own.
const CodingCase codingCases[] = {
    {"Tolerance", 6, false, 8, false},
    {"Crop", 0, true, 8, false},
    {"SixteenColours", 0, false, 4, false},
    {"Delays", 0, false, 8, true},
    {"All", 4, true, 6, true},
};

enum class Calls {
    oneByOne,   // addFrame per frame
    allAtOnce,  // one addFrames with the delays
    prepared,   // a frame encoder's blocks, given their delays when written
};

const int32_t width = 120;
const int32_t height = 80;
const int frameCount = 14;

// A still photograph under a moving square, re-grained a little every frame
// so that the tolerance decides, with a frame that repeats its predecessor.
std::vector<Bytes> makeClip()
{
    std::mt19937 random(5);
    const Bytes background = makeFrame(TS_Content::photo, width, height, random);
    std::vector<Bytes> frames;
    for (int f = 0; f < frameCount; ++f) {
        if (f == 7) {
            // The copy draws no random numbers, and frame 8 starts from the background again.
            frames.push_back(frames.back());
            continue;
        }
        Bytes frame = background;
        // Grain of 0 to 3 goes on the first three bytes of each four-byte pixel, capped at 255 so
        // that the cast cannot wrap. As it is added to the clean background, it never builds up:
        // before the square is painted, two frames differ by at most 3 per channel.
        for (size_t i = 0; i < frame.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                frame[i + c] = uint8_t(std::min(255, int(frame[i + c]) + int(random() % 4)));
        paintMovingSquare(frame, width, height, f);
        frames.push_back(frame);
    }
    return frames;
}

std::vector<int32_t> delaysFor(const CodingCase &c)
{
    // With delays on, the frames get 4, 4, 5, 4, 4, 5 and so on; mixed values would show up a
    // delay written to the wrong frame.
    std::vector<int32_t> delays(frameCount, 0);
    if (c.delays)
        for (int f = 0; f < frameCount; ++f)
            delays[size_t(f)] = f % 3 == 2 ? 5 : 4;
    return delays;
}

// The checks are EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that
// returns a value.
Bytes encode(const std::string &path, const std::vector<Bytes> &frames, const CodingCase &c,
             bool diffusion, int32_t threads, Calls calls)
{
    const std::vector<int32_t> delays = delaysFor(c);
    GIF_StreamWriter writer;
    EXPECT_TRUE(writer.setThreadCount(threads));
    EXPECT_TRUE(writer.setTolerance(c.tolerance));
    writer.setCrop(c.crop);
    EXPECT_TRUE(writer.open(path.c_str(), width, height, c.delays ? 1 : 0));
    if (calls == Calls::oneByOne) {
        for (size_t f = 0; f < frames.size(); ++f)
            EXPECT_TRUE(
                writer.addFrame(frames[f].data(), width, height, delays[f], c.depth, diffusion));
    } else if (calls == Calls::allAtOnce) {
        // These pointers refer to the caller's frames, which outlive the call.
        std::vector<const uint8_t *> pointers;
        for (const Bytes &frame : frames)
            pointers.push_back(frame.data());
        size_t failed = 0;
        EXPECT_TRUE(writer.addFrames(pointers.data(), delays.data(), pointers.size(), width, height,
                                     c.depth, diffusion, failed));
    } else {
        GIF_FrameEncoder encoder;
        EXPECT_TRUE(encoder.setThreadCount(threads));
        EXPECT_TRUE(encoder.setTolerance(c.tolerance));
        encoder.setCrop(c.crop);
        EXPECT_TRUE(encoder.open(width, height, 0, c.depth, diffusion));
        for (const Bytes &frame : frames)
            EXPECT_TRUE(encoder.add(frame.data()));
        EXPECT_TRUE(encoder.finish());
        const std::vector<Bytes> blocks = encoder.takeBlocks();
        EXPECT_EQ(blocks.size(), frames.size());
        for (size_t f = 0; f < blocks.size(); ++f)
            EXPECT_TRUE(delays[f] == 0
                            ? writer.addFrameBlock(blocks[f].data(), blocks[f].size())
                            : writer.addFrameBlock(blocks[f].data(), blocks[f].size(), delays[f]));
    }
    // Closed before reading back, so that the comparison sees the finished file.
    EXPECT_TRUE(writer.close());
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes));
    std::remove(path.c_str());
    return bytes;
}

class ThreadedCoding : public testing::TestWithParam<std::tuple<CodingCase, bool>> {};

TEST_P(ThreadedCoding, EveryThreadCountAndCallWritesTheBytesOfOneThread)
{
    const CodingCase &c = std::get<0>(GetParam());
    const bool diffusion = std::get<1>(GetParam());
    const std::vector<Bytes> frames = makeClip();
    const std::string path = temporaryPath(std::string("threaded_coding_") + c.name);
    const Bytes want = encode(path, frames, c, diffusion, 1, Calls::oneByOne);
    // Without this, runs that all wrote next to nothing would compare equal and pass.
    ASSERT_GT(want.size(), 20u);
    for (int32_t threads : {1, 2, 3, 8})
        for (Calls calls : {Calls::oneByOne, Calls::allAtOnce, Calls::prepared}) {
            if (threads == 1 && calls == Calls::oneByOne)
                continue;
            const Bytes have = encode(path, frames, c, diffusion, threads, calls);
            EXPECT_TRUE(have == want) << threads << " threads, calls " << int(calls) << ": have "
                                      << have.size() << " bytes, want " << want.size();
        }
}

INSTANTIATE_TEST_SUITE_P(Codings, ThreadedCoding,
                         testing::Combine(testing::ValuesIn(codingCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<CodingCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Diffusion" : "Nearest");
                         });

}  // namespace
