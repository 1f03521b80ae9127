#include "GIF_StreamWriter.h"

#include "GIF_Limits.h"
#include "GIF_TestFrames.h"
#include "TS_GifDecoder.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Whole files worked out by hand from the format, byte by byte, and the
// limits of the 16-bit fields and of the depth on both sides.

namespace {

std::vector<uint8_t> rgbaOf(const std::vector<std::vector<uint8_t>> &colours)
{
    std::vector<uint8_t> frame;
    for (const std::vector<uint8_t> &colour : colours)
        frame.insert(frame.end(), {colour[0], colour[1], colour[2], 255});
    return frame;
}

// The README walks through this file. Frame 1 has black A (0, 0, 0) twice,
// red B (128, 0, 0) and C (255, 0, 0) three times each; frame 2 changes only
// its last pixel, to blue D (0, 0, 255).
//
// Frame 1's palette at depth 2: the cut sees 8 pixels; red has the widest
// extent. Entry 1 gets floor(8 x 1 / 3) = 2 pixels (the two As: mean black),
// entries 2 and 3 three each (B, C). Mapped: 1 1 2 2 / 2 3 3 3.
// Frame 2's palette sees the one changed pixel: every extent is 0, so green
// splits; entries 1 and 2 get no pixel and stay black, entry 3 is D. Mapped:
// seven unchanged pixels index 0 (transparent), the last index 3.
//
// LZW at depth 2: clear 4, end 5, codes 3 bits wide until code 8 is
// assigned. Codes are packed from the lowest bit up.
// Frame 1: 4 (clear), 1, 1, 2 at 3 bits (assigning 6 = 1 1, 7 = 1 2, 8 = 2 2,
// which widens), then 8 (2 2), 3, 10 (3 3), 4 (clear) at 4 bits, 5 (end) at
// 3 bits: 31 bits, 4C 84 A3 54.
// Frame 2: 4, 0, 6 (0 0), 7 (0 0 0) at 3 bits (assigning 6, 7, 8), then 0,
// 3, 4 at 4 bits, 5 at 3 bits: 27 bits, 84 0F 43 05.
// clang-format off
const std::vector<uint8_t> twoFrames4x2 = {
    // 0: header, "GIF89a"
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61,
    // 6: screen width 4, height 2, little-endian
    0x04, 0x00, 0x02, 0x00,
    // 10: global table present, colour resolution 7, two entries;
    // background 0; no aspect ratio
    0xF0, 0x00, 0x00,
    // 13: the global table: two black entries no frame uses
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 19: frame 1, Graphic Control Extension: introducer, label, size 4,
    // disposal 1 with transparency, delay 0, transparent index 0, end
    0x21, 0xF9, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00,
    // 27: Image Descriptor: separator, left 0, top 0, width 4, height 2,
    // local table of 2^(1 + 1) = 4 entries
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x81,
    // 37: local table: entry 0 (transparent), A, B, C
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00,
    // 49: LZW minimum code size 2; one sub-block of 4 bytes; terminator
    0x02, 0x04, 0x4C, 0x84, 0xA3, 0x54, 0x00,
    // 56: frame 2, Graphic Control Extension as before
    0x21, 0xF9, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00,
    // 64: Image Descriptor as before
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x81,
    // 74: local table: entry 0, two black entries no pixel set, D
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
    // 86: minimum code size 2; 4 bytes of codes; terminator
    0x02, 0x04, 0x84, 0x0F, 0x43, 0x05, 0x00,
    // 93: trailer
    0x3B,
};
// clang-format on

TEST(StreamGolden, TwoFrames4x2AreWrittenByteForByte)
{
    const std::vector<uint8_t> a = {0, 0, 0}, b = {128, 0, 0}, c = {255, 0, 0}, d = {0, 0, 255};
    const std::vector<uint8_t> first = rgbaOf({a, a, b, b, b, c, c, c});
    const std::vector<uint8_t> second = rgbaOf({a, a, b, b, b, c, c, d});
    const std::string path = temporaryPath("worked4x2.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 4, 2, 0));
    ASSERT_TRUE(writer.addFrame(first.data(), 4, 2, 0, 2, false));
    ASSERT_TRUE(writer.addFrame(second.data(), 4, 2, 0, 2, false));
    ASSERT_TRUE(writer.close());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    EXPECT_EQ(hexOf(bytes), hexOf(twoFrames4x2));
    std::remove(path.c_str());
}

// Each limit at its largest accepted value and at the first refused one.
struct LimitCase {
    const char *name;
    int32_t width;
    int32_t height;
    int32_t delay;
    int32_t depth;
    bool accepted;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class StreamLimits : public testing::TestWithParam<LimitCase> {};

// Accepted: the file carries the value in its field and giflib reads it
// back. Refused: open or addFrame returns false and the frame is not
// written.
TEST_P(StreamLimits, LargestValueIsWrittenAndTheNextRefused)
{
    const LimitCase &c = GetParam();
    const std::string path = temporaryPath(std::string("limit_") + c.name + ".gif");
    GIF_StreamWriter writer;
    const bool canvasFits = c.width <= GIF_maxCanvasSide && c.height <= GIF_maxCanvasSide;
    ASSERT_EQ(writer.open(path.c_str(), c.width, c.height, c.delay), canvasFits);
    if (!canvasFits)
        return;
    const std::vector<uint8_t> frame =
        photoFrame(c.width, c.height, uint32_t(c.width + c.delay + c.depth));
    EXPECT_EQ(writer.addFrame(frame.data(), c.width, c.height, c.delay, c.depth, false),
              c.accepted);
    ASSERT_TRUE(writer.close());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    const size_t frameStart = c.delay != 0 ? 38 : 19;
    if (!c.accepted) {
        EXPECT_EQ(bytes.size(), frameStart + 1) << "only the header and trailer";
        std::remove(path.c_str());
        return;
    }
    ASSERT_GT(bytes.size(), frameStart + 18 + 3 * (size_t(1) << c.depth));
    EXPECT_EQ(bytes[6] | bytes[7] << 8, c.width);
    EXPECT_EQ(bytes[frameStart + 4] | bytes[frameStart + 5] << 8, c.delay);
    EXPECT_EQ(bytes[frameStart + 13] | bytes[frameStart + 14] << 8, c.width);
    EXPECT_EQ(bytes[frameStart + 17], 0x80 + c.depth - 1);
    EXPECT_EQ(bytes[frameStart + 18 + 3 * (size_t(1) << c.depth)], c.depth)
        << "LZW minimum code size";
    TS_GifFile file;
    std::string error;
    ASSERT_TRUE(decodeGifFile(path, file, error)) << error;
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.width, c.width);
    EXPECT_EQ(file.frames[0].delay, c.delay);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StreamLimits,
    testing::Values(LimitCase{"Width65535", GIF_maxCanvasSide, 1, 0, 8, true},
                    LimitCase{"Width65536", GIF_maxCanvasSide + 1, 1, 0, 8, false},
                    LimitCase{"Delay65535", 4, 2, GIF_maxDelay, 8, true},
                    LimitCase{"Delay65536", 4, 2, GIF_maxDelay + 1, 8, false},
                    LimitCase{"DepthTwo", 4, 2, 0, 2, true},
                    LimitCase{"DepthOne", 4, 2, 0, 1, false},
                    LimitCase{"DepthEight", 4, 2, 0, 8, true},
                    LimitCase{"DepthNine", 4, 2, 0, 9, false}),
    [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

}  // namespace
