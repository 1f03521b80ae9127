/*
 * Builds colour tables from small hand-made frames and checks their entries and split nodes, then
 * tests the pixel steps beneath on their own. Colours pass through frameOf into four-byte pixels,
 * and build hands these to buildColourTable as a frame one pixel high. Nodes are numbered as a
 * heap from root 1, with the children of n at 2n and 2n + 1, and entry 0 never takes a colour from
 * the frame. The last tests call partitioning, selection and changed-pixel copying directly, since
 * the order they leave pixels in decides which pixels share an entry.
 */
#include "GIF_ColourTable.h"
#include "palette/GIF_MedianCut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Colour = std::vector<uint8_t>;

// Each colour must have exactly three values; the 255 added as fourth byte completes the pixel,
// and build counts pixels as size / 4.
std::vector<uint8_t> frameOf(const std::vector<Colour> &colours)
{
    std::vector<uint8_t> frame;
    for (const Colour &c : colours) {
        frame.insert(frame.end(), c.begin(), c.end());
        frame.push_back(255);
    }
    return frame;
}

GIF_ColourTable build(const std::vector<uint8_t> &frame, int32_t depth, bool forDiffusion,
                      const std::vector<uint8_t> *previous = nullptr)
{
    GIF_ColourTable table;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. Without a previous frame every pixel takes part.
    EXPECT_TRUE(buildColourTable(previous ? previous->data() : nullptr, frame.data(),
                                 int32_t(frame.size() / 4), 1, depth, forDiffusion, table));
    return table;
}

// The three numbers are extents added to a base of 100, so they must stay at 155 or below to fit a
// byte. The channel is 0 for red, 1 for green, 2 for blue.
struct ChannelCase {
    const char *name;
    int red;
    int green;
    int blue;
    int channel;
};

void PrintTo(const ChannelCase &c, std::ostream *os) { *os << c.name; }

class ChannelChoice : public testing::TestWithParam<ChannelCase> {};

// Two colours at depth 2 split once at the root over these extents.
TEST_P(ChannelChoice, WidestChannelWithTiesToGreenThenBlue)
{
    const ChannelCase &c = GetParam();
    // For RedBlueTie the second colour is (110, 105, 110): red and blue both span 10, and blue,
    // channel 2, must win.
    const std::vector<uint8_t> frame = frameOf(
        {{100, 100, 100}, {uint8_t(100 + c.red), uint8_t(100 + c.green), uint8_t(100 + c.blue)}});
    const GIF_ColourTable table = build(frame, 2, false);
    EXPECT_EQ(table.splitChannel[1], c.channel);
}

INSTANTIATE_TEST_SUITE_P(Extents, ChannelChoice,
                         testing::Values(ChannelCase{"RedGreenTie", 10, 10, 5, 1},
                                         ChannelCase{"RedBlueTie", 10, 5, 10, 2},
                                         ChannelCase{"GreenBlueTie", 5, 10, 10, 1},
                                         ChannelCase{"AllEqual", 10, 10, 10, 1},
                                         ChannelCase{"RedWidest", 11, 10, 10, 0}),
                         [](const testing::TestParamInfo<ChannelCase> &info) {
                             return info.param.name;
                         });

struct MeanCase {
    const char *name;
    std::vector<uint8_t> reds;
    uint8_t mean;
};

void PrintTo(const MeanCase &c, std::ostream *os) { *os << c.name; }

class RoundedMean : public testing::TestWithParam<MeanCase> {};

// At depth 1 the single entry takes the rounded mean of every pixel.
TEST_P(RoundedMean, HalvesRoundUp)
{
    const MeanCase &c = GetParam();
    std::vector<Colour> colours;
    for (uint8_t red : c.reds)
        colours.push_back({red, 0, 0});
    const GIF_ColourTable table = build(frameOf(colours), 1, false);
    EXPECT_EQ(table.red[1], c.mean);
}

// The exact means are 0.5, 0.33 and 254.5. The last must round up to 255 without wrapping.
INSTANTIATE_TEST_SUITE_P(Means, RoundedMean,
                         testing::Values(MeanCase{"ZeroAndOne", {0, 1}, 1},
                                         MeanCase{"TwoZerosAndOne", {0, 0, 1}, 0},
                                         MeanCase{"TopOfRange", {254, 255}, 255}),
                         [](const testing::TestParamInfo<MeanCase> &info) {
                             return info.param.name;
                         });

TEST(ColourTable, DiffusionTakesPerChannelMinimumAndMaximum)
{
    const std::vector<uint8_t> pair = frameOf({{10, 200, 30}, {20, 100, 40}});
    // The lone entry takes the minimum, not the maximum. Red and blue come from the first pixel
    // and green from the second, so the result is a colour that neither pixel has.
    const GIF_ColourTable minimum = build(pair, 1, true);
    EXPECT_EQ(Colour({minimum.red[1], minimum.green[1], minimum.blue[1]}), Colour({10, 100, 30}));

    // Depth 2, split on red twice: entry 1 gets the two reddest-least pixels,
    // entry 2 the next two, entry 3 the last two.
    const std::vector<uint8_t> six = frameOf(
        {{10, 200, 30}, {20, 100, 40}, {100, 50, 50}, {110, 60, 70}, {200, 10, 80}, {250, 30, 20}});
    // Only the outer entries take extremes: entry 1 the minimum and entry 3 the maximum of each
    // channel. Entry 2 keeps the mean, (100 + 110) / 2 = 105 in red.
    const GIF_ColourTable dithered = build(six, 2, true);
    EXPECT_EQ(Colour({dithered.red[1], dithered.green[1], dithered.blue[1]}),
              Colour({10, 100, 30}));
    EXPECT_EQ(Colour({dithered.red[2], dithered.green[2], dithered.blue[2]}),
              Colour({105, 55, 60}));
    EXPECT_EQ(Colour({dithered.red[3], dithered.green[3], dithered.blue[3]}),
              Colour({250, 30, 80}));
    // The same pixels without diffusion give means at the ends too: entry 3 has red (200 + 250) /
    // 2 = 225.
    const GIF_ColourTable nearest = build(six, 2, false);
    EXPECT_EQ(Colour({nearest.red[1], nearest.green[1], nearest.blue[1]}), Colour({15, 150, 35}));
    EXPECT_EQ(Colour({nearest.red[3], nearest.green[3], nearest.blue[3]}), Colour({225, 20, 50}));
}

TEST(ColourTable, EveryEntryFromPixelsWhenEnoughPixels)
{
    // 255 pixels for entries 1 to 255 leave one pixel each, so every mean is that pixel's own
    // colour.
    std::vector<Colour> colours;
    for (int i = 0; i < 255; ++i)
        colours.push_back({uint8_t(i + 1), 7, 9});
    const GIF_ColourTable table = build(frameOf(colours), 8, false);
    // Distinct reds, one per entry, in tree order.
    for (int entry = 1; entry < 256; ++entry)
        EXPECT_EQ(table.red[entry], entry) << "entry " << entry;
}

TEST(ColourTable, OneColourFrameSplitsOnGreen)
{
    // All extents are 0, a three-way tie, which goes to green; hence channel 1 and value 90 below.
    const std::vector<Colour> colours(1000, Colour{40, 90, 160});
    const GIF_ColourTable table = build(frameOf(colours), 8, false);
    for (int entry = 1; entry < 256; ++entry)
        ASSERT_EQ(Colour({table.red[entry], table.green[entry], table.blue[entry]}),
                  Colour({40, 90, 160}))
            << "entry " << entry;
    for (int node = 1; node < 256; ++node) {
        // Node 128 is the parent of entries 0 and 1. As entry 0 gets no pixels, there is nothing
        // to split there.
        if (node == 128)
            continue;
        ASSERT_EQ(table.splitChannel[node], 1) << "node " << node;
        ASSERT_EQ(table.splitValue[node], 90) << "node " << node;
    }
}

TEST(ColourTable, OneChangedPixelSetsOnlyTheRightmostPath)
{
    std::vector<Colour> colours(64, Colour{5, 5, 5});
    const std::vector<uint8_t> previous = frameOf(colours);
    // The only pixel that differs from the previous frame, so the whole table is built from it
    // alone.
    colours[17] = {200, 120, 60};
    const GIF_ColourTable table = build(frameOf(colours), 8, false, &previous);
    // Each node is the right child of the one before, 2n + 1, and the right child of node 255 is
    // entry 255. A single pixel goes right at every split.
    const std::vector<int> path = {1, 3, 7, 15, 31, 63, 127, 255};
    for (int node = 1; node < 256; ++node) {
        const bool onPath = std::find(path.begin(), path.end(), node) != path.end();
        EXPECT_EQ(table.splitChannel[node], onPath ? 1 : 0) << "node " << node;
        EXPECT_EQ(table.splitValue[node], onPath ? 120 : 0) << "node " << node;
    }
    for (int entry = 0; entry < 256; ++entry) {
        const Colour want = entry == 255 ? Colour{200, 120, 60} : Colour{0, 0, 0};
        EXPECT_EQ(Colour({table.red[entry], table.green[entry], table.blue[entry]}), want)
            << "entry " << entry;
    }
}

TEST(ColourTable, UnchangedFrameLeavesTheTableClear)
{
    const std::vector<uint8_t> frame = frameOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const GIF_ColourTable table = build(frame, 8, false, &frame);
    EXPECT_EQ(table.depth, 8);
    for (int i = 0; i < 256; ++i) {
        // The OR is 0 only if all three channels are 0, so one check covers them.
        ASSERT_EQ(table.red[i] | table.green[i] | table.blue[i], 0) << "entry " << i;
        ASSERT_EQ(table.splitChannel[i] | table.splitValue[i], 0) << "node " << i;
    }
}

TEST(ColourTable, DepthOneGivesOneEntryAndAPlainRoot)
{
    const std::vector<uint8_t> frame = frameOf({{10, 20, 30}, {50, 60, 70}});
    const GIF_ColourTable table = build(frame, 1, false);
    EXPECT_EQ(Colour({table.red[1], table.green[1], table.blue[1]}), Colour({30, 40, 50}));
    // At depth 1 the root is itself the parent of entries 0 and 1, so it stays without a split.
    EXPECT_EQ(table.splitChannel[1], 0);
    EXPECT_EQ(table.splitValue[1], 0);
}

TEST(ColourTable, FrameIsNotModified)
{
    std::vector<Colour> colours;
    // The casts wrap, as in 37 x 7 = 259 to 3, which scatters the values, so that building has to
    // reorder pixels. That must happen in a copy, not in the caller's frame.
    for (int i = 0; i < 600; ++i)
        colours.push_back({uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 3)});
    const std::vector<uint8_t> frame = frameOf(colours);
    const std::vector<uint8_t> copy = frame;
    build(frame, 8, false);
    EXPECT_EQ(frame, copy);
}

TEST(Partition, EqualValuesAlternateAroundThePivot)
{
    // Red is 9 throughout, so comparing cannot tell the pixels apart; the tag in the fourth byte
    // shows where each one went.
    std::vector<uint8_t> pixels(5 * 4, 0);
    for (int i = 0; i < 5; ++i) {
        pixels[size_t(i) * 4] = 9;
        pixels[size_t(i) * 4 + 1] = uint8_t(i);
        pixels[size_t(i) * 4 + 3] = uint8_t(i);
    }
    // Sending equal values to alternate sides brings the pivot to the middle, 2. If they all went
    // to one side it would land at an end, and a one-colour range would shrink by just one pixel a
    // step.
    EXPECT_EQ(partitionByChannel(pixels.data(), 0, 5, 0, 2), 2);
    // The pivot (tagged 2) waits at the end; of the others, met in the order
    // 0 1 4 3, the second and fourth go below it.
    std::vector<uint8_t> order;
    for (int i = 0; i < 5; ++i)
        order.push_back(pixels[size_t(i) * 4 + 3]);
    EXPECT_EQ(order, std::vector<uint8_t>({1, 3, 2, 0, 4}));
}

TEST(Partition, SelectionPlacesTheNeededValue)
{
    // As 37 and 101 share no factor, the values run through 0 to 100, each nine or ten times, so
    // position 400 falls among duplicates.
    std::vector<uint8_t> pixels(1000 * 4, 0);
    for (int i = 0; i < 1000; ++i)
        pixels[size_t(i) * 4] = uint8_t((i * 37) % 101);
    selectMedian(pixels.data(), 0, 1000, 0, 400);
    const uint8_t value = pixels[400 * 4];
    // Selection promises no full sort, only that nothing before position 400 is greater and
    // nothing after it is less. Equal values may lie on both sides.
    for (int i = 0; i < 1000; ++i) {
        if (i < 400) {
            ASSERT_LE(pixels[size_t(i) * 4], value) << "pixel " << i;
        } else {
            ASSERT_GE(pixels[size_t(i) * 4], value) << "pixel " << i;
        }
    }
}

TEST(Partition, CopyChangedPixelsPacksInOrder)
{
    const std::vector<uint8_t> previous =
        frameOf({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
    // Pixels 1, 3 and 4 change in red, blue and green respectively, so each channel alone must be
    // enough to count as a change.
    std::vector<uint8_t> frame = frameOf({{1, 1, 1}, {9, 2, 2}, {3, 3, 3}, {4, 4, 8}, {5, 7, 5}});
    // Alpha differs everywhere and changes nothing.
    for (size_t i = 0; i < 5; ++i)
        frame[i * 4 + 3] = uint8_t(100 + i);
    std::vector<uint8_t> copy(frame.size(), 0xEE);
    EXPECT_EQ(copyChangedPixels(previous.data(), frame.data(), copy.data(), 5), 3);
    // The fourth bytes 101, 103 and 104 show that whole pixels are taken from the new frame, in
    // their original order.
    const std::vector<uint8_t> want = {9, 2, 2, 101, 4, 4, 8, 103, 5, 7, 5, 104};
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 12), want);
}

}  // namespace
