#include "GIF_ColourTable.h"
#include "TS_Frames.h"
#include "base/GIF_ColourDistance.h"
#include "palette/GIF_PreviewPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Colour = std::array<uint8_t, 3>;

std::vector<uint8_t> frameOf(const std::vector<Colour> &colours)
{
    std::vector<uint8_t> frame;
    for (const Colour &c : colours) {
        frame.insert(frame.end(), c.begin(), c.end());
        frame.push_back(255);
    }
    return frame;
}

// Each pixel's distance to its nearest entry from 1 on, summed.
uint64_t mappedError(const std::vector<uint8_t> &frame, const GIF_ColourTable &table,
                     int32_t entries)
{
    uint64_t total = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        int32_t best = -1;
        for (int32_t entry = 1; entry < entries; ++entry) {
            const int32_t d = GIF_ColourDistance::of(frame[i] - table.red[entry],
                                                     frame[i + 1] - table.green[entry],
                                                     frame[i + 2] - table.blue[entry]);
            best = best < 0 || d < best ? d : best;
        }
        total += uint64_t(best);
    }
    return total;
}

struct Built {
    bool ok = false;
    GIF_ColourTable table;
    int32_t entries = 0;
};

Built buildOf(GIF_PreviewPalette &palette, const std::vector<uint8_t> &frame, int32_t width,
              int32_t height, int32_t depth, int32_t passes, const uint8_t *chosen = nullptr)
{
    Built built;
    palette.clear();
    built.ok = palette.add(frame.data(), chosen, width, height) &&
               palette.build(depth, passes, built.table, built.entries);
    return built;
}

std::vector<uint8_t> photoFrame()
{
    std::mt19937 random(3);
    return makeFrame(TS_Content::rendered, 160, 90, random, 2);
}

// Fewer colours than entries come out exactly, one entry each, whatever the
// number of passes; the unused entries stay zero for a smaller table.
TEST(PreviewPalette, FewColoursExactlyWithTheirCount)
{
    const std::vector<Colour> colours = {
        {{250, 10, 10}}, {{10, 240, 30}}, {{0, 0, 0}}, {{128, 128, 128}}, {{255, 255, 255}}};
    std::vector<Colour> pixels;
    for (int repeat = 0; repeat < 7; ++repeat)
        for (size_t i = 0; i <= repeat % colours.size(); ++i)
            pixels.push_back(colours[i]);
    const std::vector<uint8_t> frame = frameOf(pixels);
    GIF_PreviewPalette palette;
    for (int32_t passes : {0, 3}) {
        const Built built = buildOf(palette, frame, int32_t(pixels.size()), 1, 8, passes);
        ASSERT_TRUE(built.ok);
        ASSERT_EQ(built.entries, 6);
        EXPECT_EQ(built.table.depth, 8);
        std::vector<Colour> entries;
        for (int32_t e = 1; e < 6; ++e)
            entries.push_back({{built.table.red[e], built.table.green[e], built.table.blue[e]}});
        std::vector<Colour> sortedColours = colours;
        std::sort(entries.begin(), entries.end());
        std::sort(sortedColours.begin(), sortedColours.end());
        EXPECT_EQ(entries, sortedColours);
        for (int32_t e = 0; e < 256; ++e) {
            if (e >= 1 && e < 6)
                continue;
            EXPECT_EQ(built.table.red[e] | built.table.green[e] | built.table.blue[e], 0) << e;
        }
        EXPECT_EQ(mappedError(frame, built.table, built.entries), 0u);
    }
}

std::vector<Colour> entriesOf(const Built &built)
{
    std::vector<Colour> entries;
    for (int32_t e = 1; e < built.entries; ++e)
        entries.push_back({{built.table.red[e], built.table.green[e], built.table.blue[e]}});
    return entries;
}

// As many colours as entries, or fewer, come out exactly even when many share
// a histogram cell, in ascending order, with no error; one more colour than
// entries is no longer exact.
TEST(PreviewPalette, ColoursThatFitComeOutExactly)
{
    std::vector<Colour> colours;
    for (int32_t i = 0; i < 200; ++i) {
        // Runs of four within one cell (levels 4k .. 4k + 3 of red and blue).
        const uint8_t base = uint8_t(i / 4 * 5);
        colours.push_back({{uint8_t(base / 4 * 4 + i % 4), uint8_t(255 - base), uint8_t(i % 2)}});
    }
    std::sort(colours.begin(), colours.end());
    ASSERT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
    std::vector<Colour> pixels;
    for (int32_t i = 0; i < 600; ++i)
        pixels.push_back(colours[size_t(i * 7 % 200)]);
    const std::vector<uint8_t> frame = frameOf(pixels);
    GIF_PreviewPalette palette;
    for (int32_t passes : {0, 3}) {
        const Built built = buildOf(palette, frame, 600, 1, 8, passes);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(built.entries, 201);
        EXPECT_EQ(entriesOf(built), colours);
        EXPECT_EQ(mappedError(frame, built.table, built.entries), 0u);
        const Built smaller = buildOf(palette, frame, 600, 1, 7, passes);
        ASSERT_TRUE(smaller.ok);
        EXPECT_LE(smaller.entries, 128);
        EXPECT_GT(mappedError(frame, smaller.table, smaller.entries), 0u);
    }
}

// Flat areas of colours one or two levels apart, sharing histogram cells,
// beside a photograph of many colours, as on a screen, each keep an entry
// equal to their colour, whatever the passes.
TEST(PreviewPalette, FlatAreasKeepTheirColours)
{
    const int32_t width = 160;
    const std::vector<Colour> flat = {{{200, 200, 200}}, {{201, 201, 201}}, {{202, 200, 201}},
                                      {{60, 90, 120}},   {{61, 90, 120}},   {{60, 91, 121}}};
    const int32_t flatRows = 40;
    std::mt19937 random(5);
    const std::vector<uint8_t> picture = makeFrame(TS_Content::rendered, width, 60, random, 2);
    std::vector<uint8_t> frame;
    for (const Colour &colour : flat)
        for (int32_t i = 0; i < width * flatRows; ++i) {
            frame.insert(frame.end(), colour.begin(), colour.end());
            frame.push_back(255);
        }
    frame.insert(frame.end(), picture.begin(), picture.end());
    const int32_t height = int32_t(frame.size() / 4) / width;
    GIF_PreviewPalette palette;
    for (int32_t passes : {0, 3}) {
        const Built built = buildOf(palette, frame, width, height, 8, passes);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(built.entries, 256);
        const std::vector<Colour> entries = entriesOf(built);
        for (const Colour &colour : flat)
            EXPECT_NE(std::find(entries.begin(), entries.end(), colour), entries.end())
                << passes << " " << int(colour[0]);
    }
}

// No pixel, or none chosen: one black entry.
TEST(PreviewPalette, NothingAddedGivesOneBlackEntry)
{
    const std::vector<uint8_t> frame = frameOf({{{200, 100, 50}}, {{1, 2, 3}}});
    const std::vector<uint8_t> none = {0, 0};
    GIF_PreviewPalette palette;
    GIF_ColourTable table;
    std::memset(&table, 0x55, sizeof table);
    int32_t entries = 0;
    palette.clear();
    ASSERT_TRUE(palette.build(8, 2, table, entries));
    EXPECT_EQ(entries, 2);
    const Built unchosen = buildOf(palette, frame, 2, 1, 8, 2, none.data());
    ASSERT_TRUE(unchosen.ok);
    EXPECT_EQ(unchosen.entries, 2);
    const GIF_ColourTable *const tables[] = {&table, &unchosen.table};
    for (const GIF_ColourTable *t : tables) {
        EXPECT_EQ(t->depth, 8);
        for (int32_t e = 0; e < 256; ++e) {
            EXPECT_EQ(t->red[e] | t->green[e] | t->blue[e], 0);
            EXPECT_EQ(t->splitChannel[e] | t->splitValue[e], 0);
        }
    }
}

// Only chosen pixels count: the other colour gets no entry, and the error is
// that of the chosen pixels alone.
TEST(PreviewPalette, OnlyChosenPixelsCount)
{
    const std::vector<uint8_t> frame =
        frameOf({{{200, 100, 50}}, {{10, 20, 30}}, {{200, 100, 50}}, {{90, 200, 250}}});
    const std::vector<uint8_t> chosen = {1, 0, 7, 0};
    GIF_PreviewPalette palette;
    const Built built = buildOf(palette, frame, 2, 2, 8, 2, chosen.data());
    ASSERT_TRUE(built.ok);
    ASSERT_EQ(built.entries, 2);
    EXPECT_EQ(built.table.red[1], 200);
    EXPECT_EQ(built.table.green[1], 100);
    EXPECT_EQ(built.table.blue[1], 50);
}

// The same pixels give the same table, from a fresh object or a used one,
// added in one call or row by row.
TEST(PreviewPalette, SamePixelsSameTable)
{
    const std::vector<uint8_t> frame = photoFrame();
    GIF_PreviewPalette used;
    std::mt19937 random(9);
    const std::vector<uint8_t> other = makeFrame(TS_Content::noise, 64, 64, random);
    buildOf(used, other, 64, 64, 8, 3);
    const Built first = buildOf(used, frame, 160, 90, 8, 3);
    GIF_PreviewPalette fresh;
    fresh.clear();
    for (int32_t y = 0; y < 90; ++y)
        ASSERT_TRUE(fresh.add(frame.data() + size_t(y) * 160 * 4, nullptr, 160, 1));
    Built second;
    ASSERT_TRUE(fresh.build(8, 3, second.table, second.entries));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.entries, 256);
    EXPECT_EQ(second.entries, first.entries);
    EXPECT_EQ(std::memcmp(&first.table, &second.table, sizeof first.table), 0);
}

class PreviewPaletteDepth : public testing::TestWithParam<int32_t> {};

// On a photographic picture the table beats the classic median cut's at every
// depth, mapped by nearest squared distance.
TEST_P(PreviewPaletteDepth, LessErrorThanTheMedianCut)
{
    const int32_t depth = GetParam();
    const std::vector<uint8_t> frame = photoFrame();
    GIF_ColourTable classic;
    ASSERT_TRUE(buildColourTable(nullptr, frame.data(), 160, 90, depth, false, classic));
    GIF_PreviewPalette palette;
    const Built built = buildOf(palette, frame, 160, 90, depth, 3);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.entries, 1 << depth);
    const uint64_t ours = mappedError(frame, built.table, built.entries);
    EXPECT_LT(ours, mappedError(frame, classic, 1 << depth));
}

INSTANTIATE_TEST_SUITE_P(Depths, PreviewPaletteDepth, testing::Values(2, 5, 8));

}  // namespace
