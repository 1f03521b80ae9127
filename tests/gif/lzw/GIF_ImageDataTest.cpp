/*
 * Encodes mapped frames with writeImageData into a temporary file, reads the bytes back and tests
 * them in two ways. Small streams are compared with their exact bytes, while larger ones go
 * through checkImageData, which returns the indices, the codes with their widths and the sub-block
 * lengths. The remaining tests use those lists to look at code width changes, table resets and
 * sub-block ends, or make the encoder fail.
 */
#include "lzw/GIF_ImageData.h"

#include "GIF_TestFrames.h"
#include "TS_StrictGifCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Gives an empty vector when the encoder reports failure or the file cannot be read back whole, so
// callers see a failure as missing bytes.
std::vector<uint8_t> encode(const std::vector<uint8_t> &indices, int32_t width, int32_t height,
                            int32_t depth)
{
    std::FILE *file = std::tmpfile();
    const std::vector<uint8_t> mapped = mappedFromIndices(indices);
    const bool written = writeImageData(file, mapped.data(), width, height, depth);
    std::vector<uint8_t> bytes(size_t(std::ftell(file)));
    std::rewind(file);
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    if (!written)
        bytes.clear();
    return bytes;
}

// Passes only when the strict reader accepts the stream and also uses it up, so that bytes left
// over after the terminator count as an error.
bool check(const std::vector<uint8_t> &bytes, size_t pixels, TS_ImageData &image,
           std::string &error)
{
    size_t used = 0;
    if (!checkImageData(bytes.data(), bytes.size(), pixels, image, used, error))
        return false;
    if (used != bytes.size()) {
        error = "have " + std::to_string(bytes.size()) + " bytes, want " + std::to_string(used);
        return false;
    }
    return true;
}

struct StreamCase {
    const char *name;
    std::vector<uint8_t> indices;
    int32_t width;
    int32_t depth;
    // The minimum code size, the sub-blocks with their length bytes, and a closing zero. Codes
    // fill each byte from its lowest bit: 4, 1, 4, 5 at 3 bits make 12 bits, giving 0x0C, then
    // 0x0B with four zero bits of fill.
    std::vector<uint8_t> bytes;
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class LzwBytes : public testing::TestWithParam<StreamCase> {};

TEST_P(LzwBytes, SmallStreamsHaveTheirExactBytes)
{
    const StreamCase &c = GetParam();
    const int32_t height = int32_t(c.indices.size()) / c.width;
    EXPECT_EQ(hexOf(encode(c.indices, c.width, height, c.depth)), hexOf(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzwBytes,
    testing::Values(
        // codes 256, 1, 256, 257 at 9 bits, four zero bits of fill
        StreamCase{"OnePixelIndexOne", {1}, 1, 8, {0x08, 0x05, 0x00, 0x03, 0x00, 0x0C, 0x08, 0x00}},
        StreamCase{
            "OnePixelIndexZero", {0}, 1, 8, {0x08, 0x05, 0x00, 0x01, 0x00, 0x0C, 0x08, 0x00}},
        // codes 256, 1, 258, 256, 257: the third pixel extends code 258
        StreamCase{"ThreePixelsIndexOne",
                   {1, 1, 1},
                   3,
                   8,
                   {0x08, 0x06, 0x00, 0x03, 0x08, 0x04, 0x18, 0x10, 0x00}},
        // codes 4, 1, 4, 5 at 3 bits
        StreamCase{"OnePixelDepthTwo", {1}, 1, 2, {0x02, 0x02, 0x0C, 0x0B, 0x00}}),
    [](const testing::TestParamInfo<StreamCase> &info) { return info.param.name; });

struct FrameCase {
    const char *name;
    int32_t width;
    int32_t height;
    int32_t depth;
    // Gives every pixel the highest index of the depth, 255 at depth 8, instead of random ones.
    // Flat frames make the longest strings, random ones fill the table fastest.
    bool flat;
};

void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class LzwRoundTrip : public testing::TestWithParam<FrameCase> {};

// Every stream must satisfy a strict decoder: no code above the next free
// one at the width the decoder reads, the exact indices, whole sub-blocks.
TEST_P(LzwRoundTrip, StrictDecoderGetsEveryIndexBack)
{
    const FrameCase &c = GetParam();
    const size_t pixels = size_t(c.width) * size_t(c.height);
    const std::vector<uint8_t> indices =
        c.flat ? std::vector<uint8_t>(pixels, uint8_t((1u << c.depth) - 1))
               : randomIndices(pixels, c.depth, uint32_t(c.width * 31 + c.height));
    const std::vector<uint8_t> bytes = encode(indices, c.width, c.height, c.depth);
    TS_ImageData image;
    std::string error;
    ASSERT_TRUE(check(bytes, pixels, image, error)) << error;
    EXPECT_EQ(image.indices, indices);
    // Only the last sub-block may be shorter than 255 bytes. Writing the condition as i + 1 keeps
    // an empty list from wrapping around.
    for (size_t i = 0; i + 1 < image.subBlockLengths.size(); ++i)
        ASSERT_EQ(image.subBlockLengths[i], 255u) << "sub-block " << i;
}

INSTANTIATE_TEST_SUITE_P(Frames, LzwRoundTrip,
                         testing::Values(FrameCase{"Random80x80", 80, 80, 8, false},
                                         FrameCase{"Random200x150", 200, 150, 8, false},
                                         FrameCase{"RandomDepth2", 300, 200, 2, false},
                                         FrameCase{"RandomDepth5", 120, 90, 5, false},
                                         FrameCase{"Flat180x180", 180, 180, 8, true},
                                         FrameCase{"Flat1920x1080", 1920, 1080, 8, true},
                                         FrameCase{"FlatDepth2", 64, 64, 2, true},
                                         FrameCase{"OneColumn", 1, 500, 8, false}),
                         [](const testing::TestParamInfo<FrameCase> &info) {
                             return info.param.name;
                         });

// The closing clear code follows the decoder's width in every position the
// last string can leave the table in: flat rows of every length up to a few
// thousand pixels pass each code width boundary at depth 8 and depth 2.
TEST(LzwClosingClear, EveryFlatLengthDecodesStrictly)
{
    for (int depth : {2, 8})
        for (int32_t width = 1; width <= 4200; ++width) {
            // Index 1 exists at both depths. Flat strings grow by one pixel each, so n codes cover
            // n(n + 1) / 2 pixels. At depth 2, 91 codes cover 4186 pixels and add entries 6 to 96,
            // which takes the code width from 3 up to 7 bits.
            const std::vector<uint8_t> indices(size_t(width), 1);
            TS_ImageData image;
            std::string error;
            ASSERT_TRUE(check(encode(indices, width, 1, depth), size_t(width), image, error))
                << "depth " << depth << ", width " << width << ": " << error;
        }
}

TEST(LzwClosingClear, WrittenWiderWhenTheDecoderHasWidened)
{
    // 180 x 180 flat pixels end with the table at 511 codes: the decoder
    // enters code 512 for the last string and reads on at 10 bits.
    const std::vector<uint8_t> indices(180 * 180, 7);
    TS_ImageData image;
    std::string error;
    // Strings of 1 to 254 pixels cover 254 x 255 / 2 = 32385 of the 32400 pixels and add the
    // entries 258 to 511. The last string has the 15 pixels left.
    ASSERT_TRUE(check(encode(indices, 180, 180, 8), indices.size(), image, error)) << error;
    ASSERT_GE(image.codes.size(), 3u);
    // The last two codes are the closing clear and the end code. The clear itself is still read at
    // the old width; it resets the decoder, so the end code after it is back at 9 bits.
    const TS_LzwCode &closing = image.codes[image.codes.size() - 2];
    EXPECT_EQ(closing.code, 256u);
    EXPECT_EQ(closing.width, 10);
    EXPECT_EQ(image.codes.back().code, 257u);
    EXPECT_EQ(image.codes.back().width, 9);
}

TEST(LzwReset, ClearAtTwelveBitsThenNineBitCodes)
{
    const std::vector<uint8_t> indices = randomIndices(80 * 80, 8, 11);
    TS_ImageData image;
    std::string error;
    ASSERT_TRUE(check(encode(indices, 80, 80, 8), indices.size(), image, error)) << error;
    size_t resets = 0;
    // Starts after the opening clear code, and the inner test leaves out the closing one, second
    // from the end. What remains are the clears written because the table was full.
    for (size_t i = 1; i + 1 < image.codes.size(); ++i)
        if (image.codes[i].code == 256 && i + 2 < image.codes.size()) {
            EXPECT_EQ(image.codes[i].width, 12) << "code " << i;
            EXPECT_EQ(image.codes[i + 1].width, 9) << "code " << i + 1;
            ++resets;
        }
    EXPECT_EQ(resets, 1u);
    // Code 4095 is assigned but never written.
    for (const TS_LzwCode &code : image.codes)
        EXPECT_LT(code.code, 4095u);
}

// When the last bit completes a 255th byte that sub-block goes out inside
// the code, and no empty sub-block follows it.
TEST(LzwSubBlocks, StreamEndingOnAFullSubBlock)
{
    bool found = false;
    for (int32_t width = 200; width < 4000 && !found; ++width) {
        // With the seed fixed, each row is the previous one with one more random pixel, so the
        // search moves the end of the stream forward in small steps.
        const std::vector<uint8_t> indices = randomIndices(size_t(width), 8, 5);
        const std::vector<uint8_t> bytes = encode(indices, width, 1, 8);
        // Leaves out the minimum code size and the terminator. A full sub-block takes 256 bytes
        // with its length byte and a shorter last one takes fewer, so the rest is a multiple of
        // 256 only when every sub-block is full.
        const size_t data = bytes.size() - 2;
        if (data % 256 != 0)
            continue;
        found = true;
        TS_ImageData image;
        std::string error;
        ASSERT_TRUE(check(bytes, indices.size(), image, error)) << error;
        for (size_t i = 0; i < image.subBlockLengths.size(); ++i)
            EXPECT_EQ(image.subBlockLengths[i], 255u) << "width " << width << ", sub-block " << i;
    }
    // Without a hit the loop would have checked nothing, so the search itself must succeed.
    EXPECT_TRUE(found);
}

TEST(LzwFailures, RefusesFramesWithoutPixelsAndBadDepths)
{
    std::FILE *file = std::tmpfile();
    // Sixteen bytes make the four pixels of the 2 x 2 frames, so those are refused for their depth
    // alone; 2 to 8 is the accepted range.
    const std::vector<uint8_t> mapped(16, 0);
    EXPECT_FALSE(writeImageData(file, mapped.data(), 0, 4, 8));
    EXPECT_FALSE(writeImageData(file, mapped.data(), 4, 0, 8));
    EXPECT_FALSE(writeImageData(file, mapped.data(), 2, 2, 1));
    EXPECT_FALSE(writeImageData(file, mapped.data(), 2, 2, 9));
    // A refusal must come before the first byte, leaving the file as it was.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

TEST(LzwFailures, ReportsFailedWrite)
{
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without buffering the error arises in the write itself, while writeImageData can still
    // report it, and not first in fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    const std::vector<uint8_t> mapped = mappedFromIndices(randomIndices(4000, 8, 3));
    EXPECT_FALSE(writeImageData(full, mapped.data(), 100, 40, 8));
    std::fclose(full);
}

}  // namespace
