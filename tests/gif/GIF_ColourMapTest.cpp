#include "GIF_ColourMap.h"

#include "GIF_ColourTable.h"
#include "GifTestFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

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

struct SearchCase
{
    const char *name;
    bool blackEntryTwo;
    int32_t query[3];
    int32_t index;
    int32_t diff;
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class TreeSearch : public testing::TestWithParam<SearchCase>
{
};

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

GIF_ColourTable tableFor(const std::vector<uint8_t> &frame, int32_t width,
                         int32_t height, bool forDiffusion)
{
    GIF_ColourTable table;
    EXPECT_TRUE(buildColourTable(nullptr, frame.data(), width, height, 8,
                                 forDiffusion, table));
    return table;
}

struct MapCase
{
    const char *name;
    bool diffusion;
    int32_t width;
    int32_t height;
};

void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

class Mapping : public testing::TestWithParam<MapCase>
{
protected:
    std::vector<uint8_t> map(const uint8_t *previous, const std::vector<uint8_t> &frame,
                             const GIF_ColourTable &table, uint8_t *out = nullptr)
    {
        const MapCase &c = GetParam();
        std::vector<uint8_t> mapped(frame.size(), 0xEE);
        uint8_t *target = out != nullptr ? out : mapped.data();
        if (c.diffusion)
            EXPECT_TRUE(mapWithDiffusion(previous, frame.data(), target, c.width,
                                         c.height, table));
        else
            EXPECT_TRUE(mapByNearest(previous, frame.data(), target, c.width,
                                     c.height, table));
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

INSTANTIATE_TEST_SUITE_P(
    Frames, Mapping,
    testing::Values(MapCase{"Nearest", false, 37, 23},
                    MapCase{"Diffusion", true, 37, 23},
                    MapCase{"DiffusionOnePixelWide", true, 1, 200},
                    MapCase{"DiffusionTwoPixelsWide", true, 2, 100},
                    MapCase{"DiffusionOneRow", true, 300, 1}),
    [](const testing::TestParamInfo<MapCase> &info) { return info.param.name; });

}
