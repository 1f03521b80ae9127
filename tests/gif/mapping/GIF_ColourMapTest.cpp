#include "mapping/GIF_ColourMap.h"

#include "GIF_ColourTable.h"
#include "GIF_TestFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

GIF_ColourTable depthTwoTable()
{
    GIF_ColourTable table;
    std::memset(&table, 0, sizeof table);
    table.depth = 2;
    return table;
}

void setEntry(GIF_ColourTable &table, int entry, uint8_t r, uint8_t g, uint8_t b)
{
    table.red[entry] = r;
    table.green[entry] = g;
    table.blue[entry] = b;
}

struct SearchCase {
    const char *name;
    bool blackEntryTwo;
    int32_t query[3];
    int32_t index;
    int32_t diff;
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class TreeSearch : public testing::TestWithParam<SearchCase> {};

// Root splits green at 50; entry 1 on the left, entries 2 and 3 on the
// right under a green split at 200.
TEST_P(TreeSearch, VisitsAndPrunesInTreeOrder)
{
    GIF_ColourTable table = depthTwoTable();
    table.splitChannel[1] = 1;
    table.splitValue[1] = 50;
    table.splitChannel[3] = 1;
    table.splitValue[3] = 200;
    setEntry(table, 1, 100, 49, 7);
    setEntry(table, 2, 100, 51, 7);
    setEntry(table, 3, 0, 255, 255);
    const SearchCase &c = GetParam();
    if (c.blackEntryTwo) {
        setEntry(table, 1, 30, 20, 0);
        setEntry(table, 2, 0, 0, 0);
    }
    int32_t index = 1;
    int32_t diff = 1000000;
    findNearestColour(table, c.query[0], c.query[1], c.query[2], index, diff, 1);
    EXPECT_EQ(index, c.index) << "have diff " << diff;
    EXPECT_EQ(diff, c.diff);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, TreeSearch,
    testing::Values(
        // On the split value the right side goes first, and entry 1, as near
        // as entry 2, does not replace it.
        SearchCase{"EqualSplitGoesRightAndTieKeepsFirst", false, {100, 50, 7}, 2, 1},
        // Best 9 is not above the distance 10 to the split: no look right.
        SearchCase{"LeftOfSplit", false, {100, 40, 7}, 1, 9},
        SearchCase{"AboveByteRange", false, {300, 300, 300}, 3, 390},
        // Entry 2 black, as if no pixel had set it, sits right of the split
        // though its green is below it. The best on the left (30) is not
        // above the distance to the split (40), so black at 20 is not found.
        SearchCase{"UnsetEntryBehindSplitIsNotFound", true, {10, 10, 0}, 1, 30}),
    [](const testing::TestParamInfo<SearchCase> &info) { return info.param.name; });

GIF_ColourTable tableFor(const std::vector<uint8_t> &frame, int32_t width, int32_t height,
                         bool forDiffusion)
{
    GIF_ColourTable table;
    EXPECT_TRUE(buildColourTable(nullptr, frame.data(), width, height, 8, forDiffusion, table));
    return table;
}

struct MapCase {
    const char *name;
    bool diffusion;
    int32_t width;
    int32_t height;
};

void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

class Mapping : public testing::TestWithParam<MapCase> {
protected:
    std::vector<uint8_t> map(const uint8_t *previous, const std::vector<uint8_t> &frame,
                             const GIF_ColourTable &table, uint8_t *out = nullptr)
    {
        const MapCase &c = GetParam();
        std::vector<uint8_t> mapped(frame.size(), 0xEE);
        uint8_t *target = out != nullptr ? out : mapped.data();
        if (c.diffusion)
            EXPECT_TRUE(mapWithDiffusion(previous, frame.data(), target, c.width, c.height, table));
        else
            EXPECT_TRUE(mapByNearest(previous, frame.data(), target, c.width, c.height, table));
        if (out != nullptr)
            mapped.assign(out, out + frame.size());
        return mapped;
    }
};

// Bytes 0-2 of every mapped pixel are the colour of its entry, and a first
// frame has no transparent pixel.
TEST_P(Mapping, FirstFrameShowsEntryColours)
{
    const MapCase &c = GetParam();
    const std::vector<uint8_t> frame = photoFrame(c.width, c.height, 3);
    const GIF_ColourTable table = tableFor(frame, c.width, c.height, c.diffusion);
    const std::vector<uint8_t> mapped = map(nullptr, frame, table);
    for (size_t i = 0; i < mapped.size() / 4; ++i) {
        const uint8_t *pixel = &mapped[i * 4];
        ASSERT_NE(pixel[3], 0) << "pixel " << i;
        ASSERT_EQ(pixel[0], table.red[pixel[3]]) << "pixel " << i;
        ASSERT_EQ(pixel[1], table.green[pixel[3]]) << "pixel " << i;
        ASSERT_EQ(pixel[2], table.blue[pixel[3]]) << "pixel " << i;
    }
}

// A frame equal to what is on screen: every pixel keeps its colour with
// index 0 (in diffusion mode the shown colours carry no error to pass on).
TEST_P(Mapping, UnchangedPixelsBecomeTransparent)
{
    const MapCase &c = GetParam();
    const std::vector<uint8_t> first = photoFrame(c.width, c.height, 4);
    const GIF_ColourTable table = tableFor(first, c.width, c.height, c.diffusion);
    const std::vector<uint8_t> shown = map(nullptr, first, table);
    std::vector<uint8_t> again = shown;
    for (size_t i = 0; i < again.size(); i += 4)
        again[i + 3] = 255;
    const std::vector<uint8_t> mapped = map(shown.data(), again, table);
    for (size_t i = 0; i < mapped.size() / 4; ++i) {
        ASSERT_EQ(mapped[i * 4 + 3], 0) << "pixel " << i;
        ASSERT_EQ(std::memcmp(&mapped[i * 4], &shown[i * 4], 3), 0) << "pixel " << i;
    }
}

TEST_P(Mapping, InPlaceGivesTheSameFrame)
{
    const MapCase &c = GetParam();
    const std::vector<uint8_t> first = photoFrame(c.width, c.height, 5);
    const std::vector<uint8_t> second = photoFrame(c.width, c.height, 6);
    const GIF_ColourTable table = tableFor(second, c.width, c.height, c.diffusion);
    const std::vector<uint8_t> shown = map(nullptr, first, table);
    const std::vector<uint8_t> separate = map(shown.data(), second, table);
    std::vector<uint8_t> buffer = shown;
    const std::vector<uint8_t> inPlace = map(buffer.data(), second, table, buffer.data());
    EXPECT_EQ(inPlace, separate);
}

INSTANTIATE_TEST_SUITE_P(Frames, Mapping,
                         testing::Values(MapCase{"Nearest", false, 37, 23},
                                         MapCase{"Diffusion", true, 37, 23},
                                         MapCase{"DiffusionOnePixelWide", true, 1, 200},
                                         MapCase{"DiffusionTwoPixelsWide", true, 2, 100},
                                         MapCase{"DiffusionOneRow", true, 300, 1}),
                         [](const testing::TestParamInfo<MapCase> &info) {
                             return info.param.name;
                         });

}  // namespace

namespace {

// Goldens for diffusion worked out by hand, independent of every form of the
// encoder, so that a misreading both forms share shows here. The table holds
// red 0, 1 and 2 as entries 1, 2 and 3 (green and blue 0 everywhere, so
// their errors stay 0): node 1 splits red at 1, node 3 at 2, and node 2, the
// parent of entries 0 and 1, has channel 0 and value 0. A query of red r
// finds entry 1 for r = 0, entry 2 for r = 1 and entry 3 from 2 on.
// Pixel P holds red value v (byte x 256 plus the shares it got); it maps to
// r = (v + 127) / 256; its error is v - 256 x (entry's red); the shares go
// to P + 1 (7), P + width - 1 (3), P + width (5), P + width + 1 (1), each
// error x weight / 16 truncated toward zero, the sum clamped at 0.
struct DiffusionGolden {
    const char *name;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> reds;
    std::vector<int> screenReds;  // the previous frame's reds; empty: none
    std::vector<uint8_t> wantIndices;
};

void PrintTo(const DiffusionGolden &c, std::ostream *os) { *os << c.name; }

class DiffusionGoldens : public testing::TestWithParam<DiffusionGolden> {};

TEST_P(DiffusionGoldens, MatchTheHandComputedPixels)
{
    const DiffusionGolden &c = GetParam();
    GIF_ColourTable table = depthTwoTable();
    table.splitChannel[1] = 0;
    table.splitValue[1] = 1;
    table.splitChannel[3] = 0;
    table.splitValue[3] = 2;
    setEntry(table, 2, 1, 0, 0);
    setEntry(table, 3, 2, 0, 0);
    const size_t count = c.reds.size();
    std::vector<uint8_t> frame(count * 4, 0);
    std::vector<uint8_t> screen(count * 4, 0);
    for (size_t i = 0; i < count; ++i) {
        frame[i * 4] = c.reds[i];
        if (!c.screenReds.empty())
            screen[i * 4] = uint8_t(c.screenReds[i]);
    }
    std::vector<uint8_t> out(count * 4, 0xEE);
    ASSERT_TRUE(mapWithDiffusion(c.screenReds.empty() ? nullptr : screen.data(), frame.data(),
                                 out.data(), c.width, c.height, table));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t index = c.wantIndices[i];
        const uint8_t red = index == 0 ? screen[i * 4] : table.red[index];
        const std::vector<uint8_t> want = {red, 0, 0, index};
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + long(i) * 4, out.begin() + long(i) * 4 + 4),
                  want)
            << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DiffusionGoldens,
    testing::Values(
        // P0: v 1024, r 4, entry 3, error 1024 - 512 = 512; width 1 skips
        //     the weight-3 share (P0 itself): P1 0 + 224 (512 x 7 / 16)
        //     + 160 (512 x 5 / 16) = 384, P2 0 + 32 (512 x 1 / 16) = 32.
        // P1: v 384, r (384 + 127) / 256 = 1: entry 2 (with 128 it would be
        //     2: entry 3), error 384 - 256 = 128; P2 32 + 56 + 40 = 128.
        // P2: v 128, r (128 + 127) / 256 = 0: entry 1.
        DiffusionGolden{"OneByThreeHalvesRoundDown", 1, 3, {4, 0, 0}, {}, {3, 2, 1}},
        // P0: v 768, r 3, entry 3, error 256. Width 2: P1 is both P + 1 and
        //     P + width - 1: 0 + 112 (256 x 7 / 16) = 112, + 48 (256 x 3 / 16)
        //     = 160.
        // P1: v 160, r (160 + 127) / 256 = 1: entry 2 (112 alone gives 0).
        DiffusionGolden{"TwoByOneTargetGetsTwoShares", 2, 1, {3, 0}, {}, {3, 2}},
        // As above, with red 1 on screen at P1: P1's diffused colour (1, 0,
        // 0) is what the screen shows, so P1 goes transparent though its own
        // colour (0, 0, 0) is not.
        DiffusionGolden{
            "TwoByOneDiffusedColourOnScreenIsTransparent", 2, 1, {3, 0}, {0, 1}, {3, 0}},
        // P0, P1: v 0, entry 1, no error.
        // P2: v 768, entry 3, error 256: P3 768 + 112 = 880, P4 0 + 48 = 48,
        //     P5 0 + 80 = 80.
        // P3: v 880, r 3, entry 3, error 368: P4 48 + 161 (368 x 7 / 16 =
        //     161.0) = 209, P5 80 + 69 (368 x 3 / 16 = 69.0) = 149.
        // P4: v 209, r 1, entry 2, error 209 - 256 = -47: P5 149 - 20
        //     (-47 x 7 / 16 = -20.56, toward zero; a floor gives -21) = 129.
        // P5: v 129, r (129 + 127) / 256 = 1: entry 2 (128 would give 0).
        DiffusionGolden{
            "ThreeByTwoSharesTruncateTowardZero", 3, 2, {0, 0, 3, 3, 0, 0}, {}, {1, 1, 3, 3, 2, 2}},
        // P0: v 768, entry 3, error 256: P1 768 + 112 = 880, P2 0 + 48 = 48,
        //     P3 0 + 80 = 80, P4 768 + 16 = 784.
        // P1: v 880, entry 3, error 368: P2 48 + 161 = 209, P3 80 + 69 =
        //     149, P4 784 + 115 = 899, P5 0 + 23 = 23.
        // P2: v 209, entry 2, error -47: P3 149 - 20 = 129, P4 899 - 8 =
        //     891, P5 23 - 14 = 9.
        // P3: v 129, entry 2, error -127: P4 891 - 55 = 836, P5 9 - 23 =
        //     -14, clamped to 0.
        // P4: v 836, r 3, entry 3, error 324: P5 0 + 141 = 141 (unclamped:
        //     -14 + 141 = 127, r 0).
        // P5: v 141, r (141 + 127) / 256 = 1: entry 2.
        DiffusionGolden{
            "ThreeByTwoClampsAtZero", 3, 2, {3, 3, 0, 0, 3, 0}, {}, {3, 3, 2, 2, 3, 2}}),
    [](const testing::TestParamInfo<DiffusionGolden> &info) {
        return std::string(info.param.name);
    });

}  // namespace
