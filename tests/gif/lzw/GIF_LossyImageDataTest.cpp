/*
 * Tests the lossy coder, which may give a pixel another index than its nearest one, within a bound
 * on the added colour error, to get shorter LZW data. The helpers build a screen, a source, a
 * table and the mapped pixels, then run the coder on a rectangle of them. The coder writes its
 * choices back into the mapped pixels, so the tests compare these with what giflib and the strict
 * reader decode, with the original choice and with the lossless stream. Anything needed from the
 * mapped pixels as they were must therefore be taken before the coder runs.
 */
#include "lzw/GIF_LossyImageData.h"

#include "GIF_ColourTable.h"
#include "GIF_TestFrames.h"
#include "TS_GifDecoder.h"
#include "TS_StrictGifCheck.h"
#include "TS_TestFiles.h"
#include "base/GIF_ColourDistance.h"
#include "format/GIF_ByteBuffer.h"
#include "lzw/GIF_CodeTree.h"
#include "lzw/GIF_ImageData.h"
#include "mapping/GIF_ColourMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the preview coder hands it over: the screen before it, its
// source pixels, its table and its pixels mapped to the nearest entry, the
// unchanged ones to index 0 showing the screen. The source is the screen
// with its left `changedFrom` columns kept and every pixel right of them
// drawn anew, so that index 0 and table entries lie side by side.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    Bytes screen;
    Bytes target;
    // Four bytes a pixel: the colour shown in bytes 0 to 2 and the index in byte 3. It is left
    // empty when the table or the mapping failed, which each test checks before going on.
    Bytes mapped;
    GIF_ColourTable table{};
};

Frame makeMappedFrame(TS_Content content, int32_t width, int32_t height, int32_t depth,
                      uint32_t seed)
{
    Frame frame;
    frame.width = width;
    frame.height = height;
    std::mt19937 random(seed);
    frame.screen = makeFrame(content, width, height, random);
    frame.target = frame.screen;
    // Takes its random numbers from the same generator after the screen has used it, so the two
    // pictures draw on different parts of the sequence.
    const Bytes fresh = makeFrame(content, width, height, random, 1);
    // A width of 320 keeps 80 columns. Below 4 the division gives 0 and the whole frame is drawn
    // anew.
    const int32_t changedFrom = width / 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = changedFrom; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const size_t at = (size_t(y) * width + x) * 4 + channel;
                frame.target[at] = fresh[at];
            }
    frame.mapped.resize(frame.target.size());
    if (!buildColourTable(frame.screen.data(), frame.target.data(), width, height, depth, false,
                          frame.table) ||
        !mapByNearest(frame.screen.data(), frame.target.data(), frame.mapped.data(), width, height,
                      frame.table))
        frame.mapped.clear();
    return frame;
}

// The rectangle of `frame` at left, top, width x height, as the coder is
// handed one of a canvas.
struct Rectangle {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

Rectangle wholeOf(const Frame &frame) { return {0, 0, frame.width, frame.height}; }

// The byte offset of the rectangle's first pixel. At left 13, top 21 on a canvas 160 wide it is
// (21 x 160 + 13) x 4 = 13492.
size_t offsetOf(const Frame &frame, const Rectangle &area)
{
    return (size_t(area.top) * frame.width + area.left) * 4;
}

// The result points into the frame's own vectors, so the frame must outlive it and the coder's
// changes land in frame.mapped. The frame's width goes in beside the rectangle's, as the step from
// one row to the next. The null stands for the movable marks, which only LossyLimits supplies.
GIF_LossyPixels pixelsOf(Frame &frame, const Rectangle &area, int32_t bound)
{
    const size_t offset = offsetOf(frame, area);
    return {frame.mapped.data() + offset,
            frame.target.data() + offset,
            frame.screen.data() + offset,
            frame.width,
            area.width,
            area.height,
            nullptr,
            bound};
}

Bytes bufferFor(const Rectangle &area)
{
    // Sized for the rectangle's pixel count by the buffer's own bound, so that a test meets a full
    // buffer only where it sets up a small one itself.
    return Bytes(GIF_ByteBuffer::frameBlockBound(size_t(area.width) * area.height));
}

// The lossy image data of the rectangle; empty when the coder refused.
Bytes writeLossy(GIF_LossyImageData &coder, Frame &frame, const Rectangle &area, int32_t bound)
{
    Bytes memory = bufferFor(area);
    GIF_ByteBuffer buffer(memory.data(), memory.size());
    GIF_LossyPixels pixels = pixelsOf(frame, area, bound);
    if (!coder.write(&buffer, pixels, frame.table))
        return {};
    // Copies the bytes out, since the buffer writes into memory that ends with this function.
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// The yardstick for the lossy coder: the same mapped pixels through writeImageData, with a new
// code tree each time. It leaves the frame unchanged, but must run before writeLossy if it is to
// see the original indices.
Bytes writeLossless(const Frame &frame, const Rectangle &area)
{
    Bytes memory = bufferFor(area);
    GIF_ByteBuffer buffer(memory.data(), memory.size());
    GIF_CodeTree tree;
    if (!writeImageData(&buffer, frame.mapped.data() + offsetOf(frame, area), frame.width,
                        area.width, area.height, frame.table.depth, tree))
        return {};
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// A file of one image, the rectangle alone on its screen, with the table as
// its local table and transparency on index 0, around `imageData`.
Bytes gifAround(const Bytes &imageData, const Rectangle &area, const GIF_ColourTable &table)
{
    // GIF stores sizes in two bytes, the low one first: 300 becomes 0x2C, 0x01.
    const auto field = [](Bytes &bytes, int32_t value) {
        bytes.push_back(uint8_t(value & 0xFF));
        bytes.push_back(uint8_t(value >> 8));
    };
    Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
    field(file, area.width);
    field(file, area.height);
    // A global table of two black entries, the smallest there is; the image uses its local table
    // instead.
    file.insert(file.end(), {0xF0, 0, 0, 0, 0, 0, 0, 0, 0});
    // A graphic control extension with the transparency flag set and index 0 as the transparent
    // one, then the start of the image descriptor with left and top at 0.
    file.insert(file.end(), {0x21, 0xF9, 0x04, 0x05, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0});
    field(file, area.width);
    field(file, area.height);
    // The local table flag with the size field, which stands for 2 to the power of field + 1
    // entries. Depth 8 gives 0x87 and 256 entries, the number the loop below writes.
    file.push_back(uint8_t(0x80 + table.depth - 1));
    for (int32_t entry = 0; entry < (1 << table.depth); ++entry)
        file.insert(file.end(), {table.red[entry], table.green[entry], table.blue[entry]});
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3B);
    return file;
}

// The indices giflib decodes from the image data; empty, with the reason in
// `error`, when it cannot.
Bytes giflibIndices(const Bytes &imageData, const Rectangle &area, const GIF_ColourTable &table,
                    std::string &error)
{
    const std::string path = temporaryPath("LossyImageData.gif");
    const Bytes file = gifAround(imageData, area, table);
    std::FILE *out = std::fopen(path.c_str(), "wb");
    const bool written =
        out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Closing here brings the buffered bytes into the file before giflib opens it by its path.
    if (out != nullptr)
        std::fclose(out);
    TS_GifFile decoded;
    const bool read = written && decodeGifFile(path, decoded, error);
    // Removed before the result is judged, so a failed decode leaves no file behind.
    std::remove(path.c_str());
    if (!read || decoded.frames.size() != 1) {
        error = written ? error : "cannot write " + path;
        return {};
    }
    return decoded.frames[0].indices;
}

// Walks the rectangle row by row, the order in which a decoder returns pixels, so the result
// compares directly with decoded indices.
Bytes indicesOf(const Frame &frame, const Rectangle &area)
{
    Bytes indices;
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x)
            indices.push_back(
                frame.mapped[(size_t(area.top + y) * frame.width + area.left + x) * 4 + 3]);
    return indices;
}

struct LosslessCase {
    const char *name;
    TS_Content content;
    int32_t width;
    int32_t height;
    int32_t depth;
};

void PrintTo(const LosslessCase &c, std::ostream *os) { *os << c.name; }

class LossyBoundZero : public testing::TestWithParam<LosslessCase> {};

// Even where another entry shows the very same colour (the few-colour
// frames leave many entries black, as is index 0 on a black screen), bound
// 0 keeps every chosen index.
TEST_P(LossyBoundZero, WritesTheLosslessBytesAndKeepsThePixels)
{
    const LosslessCase &c = GetParam();
    Frame frame = makeMappedFrame(c.content, c.width, c.height, c.depth, uint32_t(c.width + 7));
    ASSERT_FALSE(frame.mapped.empty());
    const Rectangle area = wholeOf(frame);
    // Kept aside because the coder works on frame.mapped itself; the last check needs the pixels
    // from before the call.
    const Bytes mapped = frame.mapped;
    const Bytes lossless = writeLossless(frame, area);
    ASSERT_FALSE(lossless.empty());
    GIF_LossyImageData coder;
    EXPECT_EQ(hexOf(writeLossy(coder, frame, area, 0)), hexOf(lossless));
    EXPECT_TRUE(frame.mapped == mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LossyBoundZero,
    testing::Values(LosslessCase{"OnePixel", TS_Content::photo, 1, 1, 8},
                    LosslessCase{"OneColumn", TS_Content::photo, 1, 900, 8},
                    LosslessCase{"OneRowAcrossSubBlocks", TS_Content::noise, 3000, 1, 8},
                    LosslessCase{"NoiseAcrossResets", TS_Content::noise, 200, 150, 8},
                    LosslessCase{"FlatLongStrings", TS_Content::flat, 640, 360, 8},
                    LosslessCase{"FewColours", TS_Content::fewColours, 160, 90, 8},
                    LosslessCase{"Depth2", TS_Content::photo, 300, 200, 2},
                    LosslessCase{"Depth3", TS_Content::photo, 120, 90, 3},
                    LosslessCase{"Depth4", TS_Content::photo, 120, 90, 4},
                    LosslessCase{"Depth5", TS_Content::photo, 120, 90, 5},
                    LosslessCase{"Depth6", TS_Content::photo, 120, 90, 6},
                    LosslessCase{"Depth7", TS_Content::photo, 120, 90, 7}),
    [](const testing::TestParamInfo<LosslessCase> &info) { return info.param.name; });

TEST(LossyBoundZero, RectangleOfACanvas)
{
    Frame frame = makeMappedFrame(TS_Content::photo, 160, 120, 8, 3);
    ASSERT_FALSE(frame.mapped.empty());
    // It ends at column 110 of 160 and row 82 of 120 and so touches no edge. A coder that took the
    // rectangle's width for the row step would read the wrong pixels from the second row on.
    const Rectangle area{13, 21, 97, 61};
    const Bytes lossless = writeLossless(frame, area);
    ASSERT_FALSE(lossless.empty());
    GIF_LossyImageData coder;
    EXPECT_EQ(hexOf(writeLossy(coder, frame, area, 0)), hexOf(lossless));
}

struct LossyCase {
    const char *name;
    TS_Content content;
    int32_t width;
    int32_t height;
    int32_t depth;
    // The colour error a pixel may add, in the units of GIF_ColourDistance.
    int32_t bound;
    bool lossy;      // some pixel must take another index than its chosen one
    Rectangle area;  // width 0 for the whole frame
};

void PrintTo(const LossyCase &c, std::ostream *os) { *os << c.name; }

class LossyStrings : public testing::TestWithParam<LossyCase> {};

// What giflib and the strict reader decode is what the coder wrote back,
// each pixel shows its index's colour there, and no pixel strays further
// from its source than its chosen index by more than the bound.
TEST_P(LossyStrings, DecodeToTheWrittenBackPixelsWithinTheBound)
{
    const LossyCase &c = GetParam();
    Frame frame = makeMappedFrame(c.content, c.width, c.height, c.depth, uint32_t(c.bound));
    ASSERT_FALSE(frame.mapped.empty());
    const Rectangle area = c.area.width == 0 ? wholeOf(frame) : c.area;
    // The nearest indices and their colours, saved before writeLossy overwrites them; the limit
    // for each pixel is measured from these.
    const Bytes chosen = frame.mapped;
    GIF_LossyImageData coder;
    const Bytes bytes = writeLossy(coder, frame, area, c.bound);
    ASSERT_FALSE(bytes.empty());

    // Read after the coder has run, so these are the indices it claims to have written.
    const Bytes written = indicesOf(frame, area);
    std::string error;
    EXPECT_TRUE(giflibIndices(bytes, area, frame.table, error) == written) << error;
    TS_ImageData image;
    size_t used = 0;
    ASSERT_TRUE(checkImageData(bytes.data(), bytes.size(), written.size(), image, used, error))
        << error;
    EXPECT_EQ(used, bytes.size());
    EXPECT_TRUE(image.indices == written);

    bool changed = false;
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x) {
            const size_t at = (size_t(area.top + y) * frame.width + area.left + x) * 4;
            const uint8_t *pixel = &frame.mapped[at];
            const uint8_t index = pixel[3];
            changed = changed || index != chosen[at + 3];
            const uint8_t entry[3] = {frame.table.red[index], frame.table.green[index],
                                      frame.table.blue[index]};
            // Index 0 is transparent and shows the screen's pixel, whatever colour the table holds
            // there.
            const uint8_t *shown = index == 0 ? &frame.screen[at] : entry;
            ASSERT_TRUE(pixel[0] == shown[0] && pixel[1] == shown[1] && pixel[2] == shown[2])
                << "pixel " << x << ", " << y << ": index " << int(index);
            // The bound is added to the error the nearest index already had: an error of 500 with
            // a bound of 300 allows 800. The sum is taken in 64 bits because one case uses
            // INT32_MAX as its bound, which would overflow 32.
            const int64_t limit =
                int64_t(GIF_ColourDistance::between(&chosen[at], &frame.target[at])) + c.bound;
            ASSERT_LE(GIF_ColourDistance::between(pixel, &frame.target[at]), limit)
                << "pixel " << x << ", " << y << ": index " << int(index) << ", chosen "
                << int(chosen[at + 3]);
        }
    // Works in both directions, so a case marked lossy fails if the coder merely kept every index,
    // which would meet all the checks above.
    EXPECT_EQ(changed, c.lossy);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LossyStrings,
    testing::Values(
        LossyCase{"OnePixel", TS_Content::photo, 1, 1, 8, 500, true, {}},
        LossyCase{"OneColumn", TS_Content::photo, 1, 900, 8, 500, true, {}},
        LossyCase{"OneRowAcrossSubBlocks", TS_Content::photo, 5000, 1, 8, 200, true, {}},
        LossyCase{"RampsSmallBound", TS_Content::ramps, 320, 180, 8, 20, true, {}},
        LossyCase{"RampsLargeBound", TS_Content::ramps, 320, 180, 8, 1200, true, {}},
        LossyCase{"PhotoAcrossResets", TS_Content::photo, 320, 180, 8, 300, true, {}},
        LossyCase{"RenderedAcrossResets", TS_Content::rendered, 320, 180, 8, 300, true, {}},
        LossyCase{"Noise", TS_Content::noise, 160, 120, 8, 3000, true, {}},
        LossyCase{"FewColours", TS_Content::fewColours, 160, 90, 8, 1, true, {}},
        LossyCase{"Depth2", TS_Content::photo, 200, 100, 2, 2000, true, {}},
        LossyCase{"Depth5", TS_Content::photo, 200, 100, 5, 400, true, {}},
        LossyCase{"EveryIndexAccepted", TS_Content::photo, 200, 100, 8, INT32_MAX, true, {}},
        LossyCase{
            "RectangleOfACanvas", TS_Content::photo, 200, 150, 8, 300, true, {17, 9, 151, 97}}),
    [](const testing::TestParamInfo<LossyCase> &info) { return info.param.name; });

// The closing clear code follows the decoder's width however the last
// string leaves the table: one row of every length up to a few thousand
// pixels passes each code width boundary.
TEST(LossyClosingClear, EveryLengthDecodesStrictly)
{
    for (int32_t depth : {2, 8})
        for (int32_t width = 1; width <= 2600; ++width) {
            // The seed follows the width, so each row has its own pixels and the streams end on
            // many different strings.
            Frame frame = makeMappedFrame(TS_Content::photo, width, 1, depth, uint32_t(width));
            ASSERT_FALSE(frame.mapped.empty());
            GIF_LossyImageData coder;
            const Bytes bytes = writeLossy(coder, frame, wholeOf(frame), 300);
            TS_ImageData image;
            size_t used = 0;
            std::string error;
            ASSERT_TRUE(
                checkImageData(bytes.data(), bytes.size(), size_t(width), image, used, error))
                << "depth " << depth << ", width " << width << ": " << error;
            ASSERT_TRUE(image.indices == indicesOf(frame, wholeOf(frame)))
                << "depth " << depth << ", width " << width;
        }
}

// A source that differs from the screen by at most 2 on each channel, with
// the bound at the largest distance that makes: every pixel shows the
// screen through index 0, however far its chosen entry lies.
TEST(LossyScreen, ASourceWithinTheBoundOfTheScreenStaysTransparent)
{
    Frame frame = makeMappedFrame(TS_Content::rendered, 160, 90, 8, 4);
    ASSERT_FALSE(frame.mapped.empty());
    std::mt19937 random(9);
    // Adds -2 to 2 to each channel, as random() % 5 runs from 0 to 4. The clamp only moves a value
    // back towards the screen's, as when 254 + 2 becomes 255, so the difference stays within 2.
    for (size_t i = 0; i < frame.target.size(); i += 4)
        for (size_t channel = 0; channel < 3; ++channel)
            frame.target[i + channel] =
                uint8_t(std::clamp(int(frame.screen[i + channel]) + int(random() % 5) - 2, 0, 255));
    // The source has changed, so the nearest indices must be found again; the table is still the
    // one built for the earlier source.
    ASSERT_TRUE(mapByNearest(frame.screen.data(), frame.target.data(), frame.mapped.data(),
                             frame.width, frame.height, frame.table));
    GIF_LossyImageData coder;
    // A pixel's limit is the error of its chosen entry plus this bound. The error is never below
    // 0, so the screen's own colour is within the limit at every pixel.
    const Bytes bytes = writeLossy(coder, frame, wholeOf(frame), GIF_ColourDistance::of(2, 2, 2));
    ASSERT_FALSE(bytes.empty());
    std::string error;
    EXPECT_TRUE(giflibIndices(bytes, wholeOf(frame), frame.table, error) ==
                Bytes(size_t(frame.width) * frame.height, 0))
        << error;
    // Beyond the index, the written-back colour must be the screen's, byte for byte.
    for (size_t i = 0; i < frame.mapped.size(); i += 4)
        ASSERT_TRUE(std::equal(&frame.mapped[i], &frame.mapped[i + 3], &frame.screen[i]))
            << "pixel " << i / 4;
}

struct SmallerCase {
    const char *name;
    TS_Content content;
    int32_t bound;
};

void PrintTo(const SmallerCase &c, std::ostream *os) { *os << c.name; }

class LossySize : public testing::TestWithParam<SmallerCase> {};

TEST_P(LossySize, SmallerThanLosslessOnSmoothAndGrainyFrames)
{
    const SmallerCase &c = GetParam();
    Frame frame = makeMappedFrame(c.content, 320, 180, 8, 5);
    ASSERT_FALSE(frame.mapped.empty());
    // Has to come before writeLossy, which changes the indices this stream is made from.
    const Bytes lossless = writeLossless(frame, wholeOf(frame));
    GIF_LossyImageData coder;
    const Bytes lossy = writeLossy(coder, frame, wholeOf(frame), c.bound);
    ASSERT_FALSE(lossy.empty());
    EXPECT_LT(lossy.size(), lossless.size());
}

INSTANTIATE_TEST_SUITE_P(Frames, LossySize,
                         testing::Values(SmallerCase{"Ramps", TS_Content::ramps, 100},
                                         SmallerCase{"Photo", TS_Content::photo, 300},
                                         SmallerCase{"Rendered", TS_Content::rendered, 300}),
                         [](const testing::TestParamInfo<SmallerCase> &info) {
                             return info.param.name;
                         });

// One coder, frame after frame, writes what a fresh one writes: nothing of
// an earlier frame's table is left in it.
TEST(LossyDeterminism, ReusedCoderWritesWhatAFreshOneWrites)
{
    const Frame first = makeMappedFrame(TS_Content::photo, 320, 180, 8, 11);
    // Another size, content and depth than the first frame, so that entries or widths left over
    // from it would change the bytes.
    const Frame second = makeMappedFrame(TS_Content::rendered, 200, 120, 6, 12);
    ASSERT_FALSE(first.mapped.empty());
    ASSERT_FALSE(second.mapped.empty());
    GIF_LossyImageData reused;
    Frame warmUp = first;
    ASSERT_FALSE(writeLossy(reused, warmUp, wholeOf(warmUp), 400).empty());
    // Each run gets its own copy, because the coder rewrites the pixels and the second run would
    // otherwise start from the first one's result.
    Frame again = second;
    const Bytes reusedBytes = writeLossy(reused, again, wholeOf(again), 250);
    GIF_LossyImageData fresh;
    Frame once = second;
    const Bytes freshBytes = writeLossy(fresh, once, wholeOf(once), 250);
    ASSERT_FALSE(freshBytes.empty());
    EXPECT_EQ(hexOf(reusedBytes), hexOf(freshBytes));
    EXPECT_TRUE(again.mapped == once.mapped);
}

TEST(LossyFailures, RefusesFramesWithoutPixelsBadDepthsAndNegativeBounds)
{
    Frame frame = makeMappedFrame(TS_Content::photo, 8, 8, 8, 1);
    ASSERT_FALSE(frame.mapped.empty());
    const Bytes mapped = frame.mapped;
    GIF_LossyImageData coder;
    const Rectangle area = wholeOf(frame);
    // Changes one value at a time on a valid frame, with a buffer large enough, so a refusal can
    // only come from that value. It counts only if the buffer is still empty.
    const auto refused = [&](int32_t width, int32_t height, int32_t depth, int32_t bound) {
        Bytes memory = bufferFor(area);
        GIF_ByteBuffer buffer(memory.data(), memory.size());
        GIF_LossyPixels pixels = pixelsOf(frame, area, bound);
        pixels.width = width;
        pixels.height = height;
        GIF_ColourTable table = frame.table;
        table.depth = depth;
        return !coder.write(&buffer, pixels, table) && buffer.size() == 0;
    };
    EXPECT_TRUE(refused(0, 8, 8, 10));
    EXPECT_TRUE(refused(8, 0, 8, 10));
    EXPECT_TRUE(refused(8, 8, 1, 10));
    EXPECT_TRUE(refused(8, 8, 9, 10));
    EXPECT_TRUE(refused(8, 8, 8, -1));
    // Together the refused calls must leave the pixels as they were, not only the buffer.
    EXPECT_TRUE(frame.mapped == mapped);
}

TEST(LossyFailures, BufferTooSmall)
{
    Frame frame = makeMappedFrame(TS_Content::noise, 64, 64, 8, 2);
    ASSERT_FALSE(frame.mapped.empty());
    // Less than a single full sub-block of 255 bytes, so the coder runs out of room early and must
    // report it.
    Bytes memory(100);
    GIF_ByteBuffer buffer(memory.data(), memory.size());
    GIF_LossyPixels pixels = pixelsOf(frame, wholeOf(frame), 300);
    GIF_LossyImageData coder;
    EXPECT_FALSE(coder.write(&buffer, pixels, frame.table));
}

}  // namespace

namespace {

// Where the caller forbids a change, a pixel keeps its chosen index: before
// a file's first frame (no screen) none takes index 0, and a pixel marked
// unmovable keeps its own index whatever the bound.
TEST(LossyLimits, NoScreenAndUnmovablePixelsKeepTheirIndices)
{
    Frame frame = makeMappedFrame(TS_Content::gradient, 48, 20, 6, 31);
    ASSERT_FALSE(frame.mapped.empty());
    const Bytes chosen = frame.mapped;
    std::vector<uint8_t> movable(size_t(frame.width) * frame.height);
    for (size_t p = 0; p < movable.size(); ++p)
        movable[p] = uint8_t(p % 3 != 0);

    GIF_LossyImageData coder;
    Bytes memory = bufferFor(wholeOf(frame));
    GIF_ByteBuffer buffer(memory.data(), memory.size());
    GIF_LossyPixels pixels = pixelsOf(frame, wholeOf(frame), 3000);
    pixels.movable = movable.data();
    ASSERT_TRUE(coder.write(&buffer, pixels, frame.table));
    for (size_t p = 0; p < movable.size(); ++p) {
        // Only the held pixels are checked; the others may change within the bound.
        if (movable[p] == 0) {
            ASSERT_EQ(frame.mapped[p * 4 + 3], chosen[p * 4 + 3]) << "pixel " << p;
        }
    }

    // Without a screen the frame is the first: map it all to entries.
    frame.mapped = chosen;
    for (size_t p = 0; p < movable.size(); ++p)
        if (frame.mapped[p * 4 + 3] == 0) {
            // Index 0 would show a screen that is not there, so these pixels move to entry 1.
            // Colour and index change together, because the coder is handed both.
            uint8_t *pixel = &frame.mapped[p * 4];
            pixel[0] = frame.table.red[1];
            pixel[1] = frame.table.green[1];
            pixel[2] = frame.table.blue[1];
            pixel[3] = 1;
        }
    // Starts again at the front of the same memory; the first stream is no longer needed.
    GIF_ByteBuffer first(memory.data(), memory.size());
    // Setting the pixels up afresh also drops the movable marks, so here only the missing screen
    // can keep index 0 out.
    pixels = pixelsOf(frame, wholeOf(frame), 3000);
    pixels.screen = nullptr;
    ASSERT_TRUE(coder.write(&first, pixels, frame.table));
    for (size_t p = 0; p < movable.size(); ++p)
        ASSERT_NE(frame.mapped[p * 4 + 3], 0) << "pixel " << p;
}

}  // namespace
