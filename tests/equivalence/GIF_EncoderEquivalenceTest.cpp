/*
 * Feeds the encoder and its plain form the same generated input and reports where their output
 * first differs. makePair, makeIndexFrame and makeSequence build that input from fixed seeds. The
 * table, search and mapping tests run on frame pairs; search and mapping hand both sides the plain
 * form's table, so that a difference in building it can't show up there. The code stream tests
 * write index frames to temporary files, and the last tests send whole sequences through both
 * writers and compare the files.
 */
#include "TS_Frames.h"
#include "TableCopy.h"

#include "GIF_ColourTable.h"
#include "GIF_StreamWriter.h"
#include "lzw/GIF_ImageData.h"
#include "mapping/GIF_ColourMap.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"
#include "reference/GIF_ImageData.h"
#include "reference/GIF_StreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Every speed-up of the encoder must leave every byte as the plain form
// writes it. These tests hold the encoder against the plain form layer by
// layer, so that a difference points at the layer that made it.

namespace {

using Bytes = std::vector<uint8_t>;

// A frame and, when changed >= 0, a previous mapped frame showing the same
// colours except at `changed` pixels.
struct FrameCase {
    const char *name;
    int32_t width;
    int32_t height;
    TS_Content content;
    // noPrevious means a first frame with nothing before it; 0 means a previous frame that shows
    // the same colours throughout, which leaves no changed pixels to build a table from.
    int64_t changed;
    int32_t depth;
};

// googletest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

const int64_t noPrevious = -1;

// At depth 8 there are 255 entries to fill, so 254 pixels leave one entry without a pixel and 255
// give each entry exactly one. A width of 1 makes one diffusion target fall on the pixel itself,
// and depth 1 leaves a single entry to choose.
const FrameCase frameCases[] = {
    {"OnePixel", 1, 1, TS_Content::noise, noPrevious, 8},
    {"OnePixelUnchanged", 1, 1, TS_Content::noise, 0, 8},
    {"TwoByThree", 2, 3, TS_Content::noise, noPrevious, 8},
    {"OnePixelWide", 1, 300, TS_Content::photo, noPrevious, 8},
    {"OnePixelHigh", 300, 1, TS_Content::photo, noPrevious, 8},
    {"OnePixelWideNoise", 1, 97, TS_Content::noise, noPrevious, 8},
    {"TwoPixelsWide", 2, 150, TS_Content::gradient, noPrevious, 8},
    {"Only254Pixels", 127, 2, TS_Content::noise, noPrevious, 8},
    {"Exactly255Pixels", 255, 1, TS_Content::noise, noPrevious, 8},
    {"Noise", 97, 61, TS_Content::noise, noPrevious, 8},
    {"FewColours", 64, 48, TS_Content::fewColours, noPrevious, 8},
    {"Grey", 64, 48, TS_Content::grey, noPrevious, 8},
    {"Flat", 40, 30, TS_Content::flat, noPrevious, 8},
    {"Gradient", 160, 90, TS_Content::gradient, noPrevious, 8},
    {"Photo", 160, 90, TS_Content::photo, noPrevious, 8},
    {"LargeGradient", 640, 360, TS_Content::gradient, noPrevious, 8},
    {"LargeFewColours", 400, 300, TS_Content::fewColours, noPrevious, 8},
    {"NothingChanged", 64, 48, TS_Content::photo, 0, 8},
    {"OneChanged", 64, 48, TS_Content::photo, 1, 8},
    {"ThreeChanged", 64, 48, TS_Content::gradient, 3, 8},
    {"FortyChanged", 64, 48, TS_Content::noise, 40, 8},
    {"FortyChangedFewColours", 64, 48, TS_Content::fewColours, 40, 8},
    {"HundredChanged", 80, 60, TS_Content::photo, 100, 8},
    {"ThousandChanged", 80, 60, TS_Content::photo, 1000, 8},
    {"FewChangedGrey", 64, 48, TS_Content::grey, 20, 8},
    {"DepthOne", 30, 20, TS_Content::photo, noPrevious, 1},
    {"DepthTwo", 30, 20, TS_Content::photo, noPrevious, 2},
    {"DepthTwoOneChanged", 30, 20, TS_Content::noise, 1, 2},
    {"DepthFive", 50, 40, TS_Content::noise, noPrevious, 5},
    {"DepthFiveFewChanged", 50, 40, TS_Content::noise, 9, 5},
    {"DepthSeven", 50, 40, TS_Content::photo, noPrevious, 7},
};

struct FramePair {
    Bytes frame;
    Bytes previous;
    // An empty previous stands for a first frame, which both forms take as a null pointer.
    const uint8_t *previousOrNone() const { return previous.empty() ? nullptr : previous.data(); }
};

// The previous frame is derived from the frame, not the other way round, so the frame for a given
// seed stays the same whatever number of pixels is changed.
FramePair makePair(const FrameCase &c, uint32_t seed)
{
    std::mt19937 random(seed);
    FramePair pair;
    pair.frame = makeFrame(c.content, c.width, c.height, random);
    if (c.changed != noPrevious) {
        pair.previous = pair.frame;
        changePixels(pair.previous, c.changed, random);
        // In a real run this byte holds the old table index. Random values let code that treats it
        // as part of the colour show up as a difference.
        for (size_t i = 3; i < pair.previous.size(); i += 4)
            pair.previous[i] = uint8_t(random());
    }
    return pair;
}

// The two table types are unrelated, so their fields are compared through pointers. All 256 places
// count, even past 2^depth: at depth 2 the colours from place 4 on must be zero, as in the plain
// form. Only the first difference is reported, so a wrong table doesn't flood the output.
void expectSameTable(const GIF_ColourTable &have, const reference::GIF_ColourTable &want)
{
    EXPECT_EQ(have.depth, want.depth) << "depth";
    const struct {
        const char *field;
        const uint8_t *have;
        const uint8_t *want;
    } fields[] = {{"red", have.red, want.red},
                  {"green", have.green, want.green},
                  {"blue", have.blue, want.blue},
                  {"splitChannel", have.splitChannel, want.splitChannel},
                  {"splitValue", have.splitValue, want.splitValue}};
    for (const auto &f : fields)
        for (int i = 0; i < 256; ++i)
            if (f.have[i] != f.want[i]) {
                ADD_FAILURE() << f.field << "[" << i << "]: have " << int(f.have[i]) << ", want "
                              << int(f.want[i]);
                return;
            }
}

void expectSameMapped(const Bytes &have, const Bytes &want, int32_t width)
{
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < have.size(); ++i)
        if (have[i] != want[i]) {
            // Four bytes make a pixel: with width 64, byte 1030 belongs to pixel 257 and is
            // reported as (1, 4) byte 2.
            const size_t pixel = i / 4;
            ADD_FAILURE() << "pixel (" << pixel % size_t(width) << ", " << pixel / size_t(width)
                          << ") byte " << i % 4 << ": have " << int(have[i]) << ", want "
                          << int(want[i]);
            return;
        }
}

void expectSameBytes(const Bytes &have, const Bytes &want)
{
    // The shared length is compared first, so that files of different length still name the first
    // differing byte; the lengths are compared only when one file begins with the whole of the
    // other.
    const size_t common = std::min(have.size(), want.size());
    for (size_t i = 0; i < common; ++i)
        if (have[i] != want[i]) {
            ADD_FAILURE() << "byte " << i << ": have " << int(have[i]) << ", want " << int(want[i]);
            return;
        }
    EXPECT_EQ(have.size(), want.size()) << "file length";
}

Bytes readStream(std::FILE *file)
{
    Bytes bytes;
    // C requires a reposition or a flush between writing a stream and reading it; rewind serves
    // for that and also goes back to the first byte.
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        bytes.push_back(uint8_t(c));
    return bytes;
}

Bytes readFile(const std::string &path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FrameEquivalence : public testing::TestWithParam<std::tuple<FrameCase, bool>> {
protected:
    const FrameCase &frameCase() const { return std::get<0>(GetParam()); }
    bool diffusion() const { return std::get<1>(GetParam()); }
};

std::string frameCaseName(const testing::TestParamInfo<std::tuple<FrameCase, bool>> &info)
{
    // googletest needs unique names of letters, digits and underscores, so the case names hold no
    // spaces, and the suffix separates the two runs of one case.
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "_Diffusion" : "_Nearest");
}

TEST_P(FrameEquivalence, ColourTableMatchesPlainForm)
{
    const FrameCase &c = frameCase();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const FramePair pair = makePair(c, seed);
        // Table building reorders pixels, so this copy checks that it did so in its own storage
        // and not in the frame.
        const Bytes untouched = pair.frame;

        reference::GIF_ColourTable want;
        // previous is passed even with diffusion, a combination addFrame doesn't use, so the least
        // and greatest end entries are also checked on tables made from few pixels.
        reference::buildColourTable(pair.previousOrNone(), pair.frame.data(), c.width, c.height,
                                    c.depth, diffusion(), want);
        GIF_ColourTable have;
        // The encoder must clear the table itself: a place it leaves unset keeps 0xAB and differs
        // from the plain form's zero.
        std::memset(&have, 0xAB, sizeof have);
        ASSERT_TRUE(buildColourTable(pair.previousOrNone(), pair.frame.data(), c.width, c.height,
                                     c.depth, diffusion(), have));
        expectSameTable(have, want);
        EXPECT_EQ(pair.frame, untouched) << "the frame was modified";
    }
}

// The tables of frames with few changed pixels hold black entries, never
// set from pixels, below nodes whose split value lies above them: a search
// that leans on the ordering of entries goes wrong exactly there.
TEST_P(FrameEquivalence, SearchMatchesPlainForm)
{
    const FrameCase &c = frameCase();
    const FramePair pair = makePair(c, 7);
    reference::GIF_ColourTable plain;
    reference::buildColourTable(pair.previousOrNone(), pair.frame.data(), c.width, c.height,
                                c.depth, diffusion(), plain);
    const GIF_ColourTable table = copyTable(plain);

    std::mt19937 random(11);
    // Diffused error isn't capped above, so colours past 255 are searched too, and these queries
    // go up to 639. Without diffusion a query is a pixel's own bytes, 0 to 255.
    const int32_t span = diffusion() ? 640 : 256;
    for (int query = 0; query < 3000; ++query) {
        const int32_t red = int32_t(random() % uint32_t(span));
        const int32_t green = int32_t(random() % uint32_t(span));
        const int32_t blue = int32_t(random() % uint32_t(span));
        int32_t wantIndex = 1;
        int32_t wantDiff = 1000000;
        reference::findNearestColour(plain, red, green, blue, wantIndex, wantDiff, 1);
        int32_t haveIndex = 1;
        int32_t haveDiff = 1000000;
        findNearestColour(table, red, green, blue, haveIndex, haveDiff, 1);
        // The index must agree as well as the distance: two entries can lie equally far away, and
        // both searches have to settle on the same one.
        if (haveIndex != wantIndex || haveDiff != wantDiff) {
            ADD_FAILURE() << "query (" << red << ", " << green << ", " << blue << "): have index "
                          << haveIndex << " diff " << haveDiff << ", want index " << wantIndex
                          << " diff " << wantDiff;
            return;
        }
    }
}

TEST_P(FrameEquivalence, MappedFrameMatchesPlainForm)
{
    const FrameCase &c = frameCase();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const FramePair pair = makePair(c, seed);
        reference::GIF_ColourTable plain;
        // As in addFrame, diffusion builds its table from the whole frame, while the mapping below
        // still gets the previous frame.
        reference::buildColourTable(diffusion() ? nullptr : pair.previousOrNone(),
                                    pair.frame.data(), c.width, c.height, c.depth, diffusion(),
                                    plain);
        const GIF_ColourTable table = copyTable(plain);

        Bytes want(pair.frame.size());
        // Filled so that a byte the encoder never writes keeps 0xCD instead of passing as a zero.
        Bytes have(pair.frame.size(), 0xCD);
        if (diffusion()) {
            reference::mapWithDiffusion(pair.previousOrNone(), pair.frame.data(), want.data(),
                                        c.width, c.height, plain);
            ASSERT_TRUE(mapWithDiffusion(pair.previousOrNone(), pair.frame.data(), have.data(),
                                         c.width, c.height, table));
        } else {
            reference::mapByNearest(pair.previousOrNone(), pair.frame.data(), want.data(), c.width,
                                    c.height, plain);
            ASSERT_TRUE(mapByNearest(pair.previousOrNone(), pair.frame.data(), have.data(), c.width,
                                     c.height, table));
        }
        expectSameMapped(have, want, c.width);

        if (pair.previous.empty())
            continue;
        SCOPED_TRACE("mapped in place over the previous frame");
        // addFrame passes one buffer as both previous and out, so a mapper that read a previous
        // pixel after writing it would spoil the frame. The result has to equal the one from
        // separate buffers.
        Bytes inPlace = pair.previous;
        if (diffusion())
            ASSERT_TRUE(mapWithDiffusion(inPlace.data(), pair.frame.data(), inPlace.data(), c.width,
                                         c.height, table));
        else
            ASSERT_TRUE(mapByNearest(inPlace.data(), pair.frame.data(), inPlace.data(), c.width,
                                     c.height, table));
        expectSameMapped(inPlace, want, c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameEquivalence,
                         testing::Combine(testing::ValuesIn(frameCases), testing::Bool()),
                         frameCaseName);

// Index frames for the code stream: widths, resets and sub-block boundaries.
enum class Indices {
    random,     // all indices below 2^depth: many resets
    runs,       // long runs of one index: long strings, few codes
    flat,       // one index: the longest strings
    twoValues,  // pairs of two indices: strings of moderate length
};

struct ImageDataCase {
    const char *name;
    int32_t width;
    int32_t height;
    int32_t depth;
    Indices indices;
};

void PrintTo(const ImageDataCase &c, std::ostream *os) { *os << c.name; }

// In the 180 by 180 flat frame the k-th code stands for k pixels, so 254 codes cover 32385 of the
// 32400 pixels. The last entry is then 257 + 254 = 511, one below the threshold, and the closing
// clear code goes out 10 bits wide. At depth 8 the string table is full after 4095 - 257 = 3838
// entries, which the random frames of 6400 and 30000 pixels are large enough to reach.
const ImageDataCase imageDataCases[] = {
    {"OnePixel", 1, 1, 8, Indices::flat},
    {"ThreePixels", 3, 1, 8, Indices::flat},
    {"OnePixelDepthTwo", 1, 1, 2, Indices::flat},
    {"FlatWidensBeforeClosingClear", 180, 180, 8, Indices::flat},
    {"Reset4095", 80, 80, 8, Indices::random},
    {"SeveralResets", 200, 150, 8, Indices::random},
    {"RandomDepthTwo", 123, 77, 2, Indices::random},
    {"RandomDepthFive", 99, 101, 5, Indices::random},
    {"RunsDepthEight", 320, 240, 8, Indices::runs},
    {"RunsDepthThree", 64, 640, 3, Indices::runs},
    {"TwoValues", 257, 255, 8, Indices::twoValues},
    {"TwoValuesDepthTwo", 300, 200, 2, Indices::twoValues},
    {"OnePixelWide", 1, 4000, 8, Indices::random},
    {"OnePixelHigh", 4000, 1, 4, Indices::runs},
    {"Large", 1000, 700, 8, Indices::runs},
};

Bytes makeIndexFrame(int32_t width, int32_t height, int32_t depth, Indices indices,
                     std::mt19937 &random)
{
    const uint32_t size = 1u << depth;
    Bytes mapped(size_t(width) * size_t(height) * 4);
    uint8_t run = uint8_t(random() % size);
    const uint8_t pair[2] = {uint8_t(random() % size), uint8_t(random() % size)};
    for (size_t i = 0; i < mapped.size(); i += 4) {
        // The code stream needs only the fourth byte; random colours reveal a result that depends
        // on the other three.
        for (size_t b = 0; b < 3; ++b)
            mapped[i + b] = uint8_t(random());
        switch (indices) {
        case Indices::random:
            mapped[i + 3] = uint8_t(random() % size);
            break;
        case Indices::runs:
            // One pixel in 37 on average redraws the index, and a redraw can pick the same one
            // again.
            if (random() % 37 == 0)
                run = uint8_t(random() % size);
            mapped[i + 3] = run;
            break;
        case Indices::flat:
            mapped[i + 3] = 1 % size;
            break;
        case Indices::twoValues:
            mapped[i + 3] = pair[random() % 2];
            break;
        }
    }
    return mapped;
}

struct EncodedImage {
    bool result;
    Bytes bytes;
};

// Takes any callable that writes to the stream and returns whether it succeeded. tmpfile opens for
// writing and reading and removes the file on closing, so nothing is left behind. Without a file
// the result stays false.
template <typename Write>
EncodedImage encodeToStream(Write write)
{
    std::FILE *file = std::tmpfile();
    EncodedImage image{false, {}};
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return image;
    }
    image.result = write(file);
    image.bytes = readStream(file);
    std::fclose(file);
    return image;
}

void expectSameImageData(const Bytes &mapped, int32_t width, int32_t height, int32_t depth)
{
    const EncodedImage want = encodeToStream([&](std::FILE *file) {
        return reference::writeImageData(file, mapped.data(), width, height, depth);
    });
    const EncodedImage have = encodeToStream(
        [&](std::FILE *file) { return writeImageData(file, mapped.data(), width, height, depth); });
    // Checked as well as the bytes, because two writes that fail alike would still match.
    EXPECT_TRUE(want.result);
    EXPECT_TRUE(have.result);
    expectSameBytes(have.bytes, want.bytes);
}

class ImageDataEquivalence : public testing::TestWithParam<ImageDataCase> {};

TEST_P(ImageDataEquivalence, CodeStreamMatchesPlainForm)
{
    const ImageDataCase &c = GetParam();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Bytes mapped = makeIndexFrame(c.width, c.height, c.depth, c.indices, random);
        expectSameImageData(mapped, c.width, c.height, c.depth);
    }
}

INSTANTIATE_TEST_SUITE_P(IndexFrames, ImageDataEquivalence, testing::ValuesIn(imageDataCases),
                         [](const testing::TestParamInfo<ImageDataCase> &info) {
                             return std::string(info.param.name);
                         });

// Sizes, depths and index kinds drawn at random, so that the end of the
// stream falls on every bit position of a byte and every offset of a
// sub-block, and on every state of the code width.
TEST(ImageDataSweep, CodeStreamMatchesPlainFormAtRandomSizes)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        const int32_t width = 1 + int32_t(random() % 140);
        const int32_t height = 1 + int32_t(random() % 140);
        const int32_t depth = 2 + int32_t(random() % 7);
        // Relies on Indices having four enumerators numbered from 0; a fifth would not be drawn
        // until the 4 is raised.
        const Indices indices = Indices(random() % 4);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(width) + "x" +
                     std::to_string(height) + " depth " + std::to_string(depth) + " kind " +
                     std::to_string(int(indices)));
        const Bytes mapped = makeIndexFrame(width, height, depth, indices, random);
        expectSameImageData(mapped, width, height, depth);
        // Stops at the first failing round, whose trace names the size, depth and kind.
        if (HasFailure())
            return;
    }
}

// Whole files: what one frame leaves on screen decides the next frame's
// palette and transparency, so any difference carries over.
enum class Motion {
    independent,   // a new picture every frame
    movingSquare,  // one picture with a small square moving over it
    fewChanged,    // the previous frame with a few pixels changed
    repeated,      // the same frame again: everything unchanged
};

struct FileCase {
    const char *name;
    int32_t width;
    int32_t height;
    TS_Content content;
    Motion motion;
    int frames;
    int32_t depth;
    // Goes to open and to addFrame; a nonzero value adds the looping extension to the header. 300
    // is 0x012C, so its two bytes differ and a swap of them would show.
    int32_t delay;
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

const FileCase fileCases[] = {
    {"OnePixel", 1, 1, TS_Content::noise, Motion::independent, 4, 8, 0},
    {"TinyNoise", 3, 2, TS_Content::noise, Motion::independent, 5, 8, 0},
    {"OnePixelWide", 1, 120, TS_Content::photo, Motion::fewChanged, 4, 8, 0},
    {"OnePixelHigh", 120, 1, TS_Content::photo, Motion::movingSquare, 4, 8, 0},
    {"Noise", 90, 60, TS_Content::noise, Motion::independent, 3, 8, 0},
    {"Gradient", 120, 80, TS_Content::gradient, Motion::independent, 3, 8, 0},
    {"PhotoMoving", 120, 80, TS_Content::photo, Motion::movingSquare, 5, 8, 0},
    {"FewColoursMoving", 120, 80, TS_Content::fewColours, Motion::movingSquare, 5, 8, 0},
    {"FlatFewChanged", 100, 70, TS_Content::flat, Motion::fewChanged, 5, 8, 0},
    {"PhotoFewChanged", 100, 70, TS_Content::photo, Motion::fewChanged, 5, 8, 0},
    {"GreyFewChanged", 100, 70, TS_Content::grey, Motion::fewChanged, 4, 8, 0},
    {"Repeated", 64, 48, TS_Content::photo, Motion::repeated, 3, 8, 0},
    {"FlatFrameOf180", 180, 180, TS_Content::flat, Motion::repeated, 2, 8, 0},
    {"DepthTwo", 60, 40, TS_Content::photo, Motion::movingSquare, 3, 2, 0},
    {"DepthFive", 60, 40, TS_Content::noise, Motion::fewChanged, 3, 5, 0},
    {"Looping", 40, 30, TS_Content::gradient, Motion::movingSquare, 3, 8, 300},
    {"Large", 640, 360, TS_Content::photo, Motion::movingSquare, 2, 8, 0},
};

std::vector<Bytes> makeSequence(const FileCase &c, std::mt19937 &random)
{
    std::vector<Bytes> frames;
    const Bytes background = makeFrame(c.content, c.width, c.height, random);
    frames.push_back(background);
    for (int f = 1; f < c.frames; ++f) {
        switch (c.motion) {
        case Motion::independent:
            frames.push_back(makeFrame(c.content, c.width, c.height, random));
            break;
        case Motion::movingSquare: {
            // Starts from the background and not from the last frame, so pixels the square has
            // left must get their old colour back.
            Bytes frame = background;
            // A sixth of the shorter side, but at least 1: for 120 by 1 the division gives 0, and
            // there would be no square.
            const int32_t side = std::max(1, std::min(c.width, c.height) / 6);
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    // The square moves half its side across and one row down per frame: with side
                    // 13 it starts at x = 6, then at 13, and so overlaps its last place. The
                    // remainder wraps it round at the edges.
                    const int32_t px = (x + f * side / 2) % c.width;
                    const int32_t py = (y + f) % c.height;
                    uint8_t *pixel = &frame[(size_t(py) * size_t(c.width) + size_t(px)) * 4];
                    // Larger squares wrap modulo 256: side 60 takes x to 59, and 250 - 413 = -163
                    // is stored as 93.
                    pixel[0] = uint8_t(250 - x * 7);
                    pixel[1] = uint8_t(20 + y * 9);
                    pixel[2] = uint8_t(f * 40);
                }
            frames.push_back(frame);
            break;
        }
        case Motion::fewChanged: {
            // Starts from the latest frame, so the changes add up over the sequence.
            Bytes frame = frames.back();
            changePixels(frame, 1 + int64_t(random() % 12), random);
            frames.push_back(frame);
            break;
        }
        case Motion::repeated:
            frames.push_back(background);
            break;
        }
    }
    return frames;
}

class FileEquivalence : public testing::TestWithParam<std::tuple<FileCase, bool>> {};

TEST_P(FileEquivalence, FileMatchesPlainFormByteForByte)
{
    const FileCase &c = std::get<0>(GetParam());
    const bool diffusion = std::get<1>(GetParam());
    std::mt19937 random(99);
    const std::vector<Bytes> frames = makeSequence(c, random);

    // The mode is part of the name, so that the two runs of a case don't share files when tests
    // run in parallel.
    const std::string base =
        testing::TempDir() + "equivalence_" + c.name + (diffusion ? "_diffusion" : "_nearest");
    const std::string wantPath = base + "_want.gif";
    const std::string havePath = base + "_have.gif";

    reference::GIF_StreamWriter plain;
    // ASSERT ends the test here, since nothing below works without an open file.
    ASSERT_TRUE(plain.open(wantPath.c_str(), c.width, c.height, c.delay));
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(havePath.c_str(), c.width, c.height, c.delay));
    for (size_t f = 0; f < frames.size(); ++f) {
        EXPECT_TRUE(
            plain.addFrame(frames[f].data(), c.width, c.height, c.delay, c.depth, diffusion))
            << "frame " << f;
        EXPECT_TRUE(
            writer.addFrame(frames[f].data(), c.width, c.height, c.delay, c.depth, diffusion))
            << "frame " << f;
    }
    // Closed before reading back, as closing writes the last byte and flushes what the C library
    // still holds.
    EXPECT_TRUE(plain.close());
    EXPECT_TRUE(writer.close());

    expectSameBytes(readFile(havePath), readFile(wantPath));
    // Reached after a mismatch too, because a failed comparison returns only from its helper.
    std::remove(wantPath.c_str());
    std::remove(havePath.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sequences, FileEquivalence,
                         testing::Combine(testing::ValuesIn(fileCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<FileCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Diffusion" : "_Nearest");
                         });

}  // namespace
