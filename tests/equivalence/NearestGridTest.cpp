#include "TestFrames.h"

#include "GIF_ColourTable.h"
#include "internal/GIF_NearestGrid.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The grid answers the mappings' queries from candidate lists per cell: each
// of its answers must be the plain search's, ties and visiting order
// included, for queries anywhere in a cell, on split values and next to them.

namespace
{

struct TableCase
{
    const char *name;
    int32_t width;
    int32_t height;
    Content content;
    int32_t depth;
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

const TableCase tableCases[] = {
    {"Photo", 160, 90, Content::photo, 8},
    {"Noise", 97, 61, Content::noise, 8},
    {"Gradient", 160, 90, Content::gradient, 8},
    {"FewColours", 64, 48, Content::fewColours, 8},
    {"Grey", 64, 48, Content::grey, 8},
    {"Flat", 40, 30, Content::flat, 8},
    {"Exactly255Pixels", 255, 1, Content::noise, 8},
    {"Only254Pixels", 127, 2, Content::noise, 8},
    {"DepthOne", 30, 20, Content::photo, 1},
    {"DepthTwo", 30, 20, Content::photo, 2},
    {"DepthFive", 50, 40, Content::noise, 5},
};

GIF_ColourTable copyTable(const reference::GIF_ColourTable &from)
{
    GIF_ColourTable to;
    to.depth = from.depth;
    for (int i = 0; i < 256; ++i) {
        to.red[i] = from.red[i];
        to.green[i] = from.green[i];
        to.blue[i] = from.blue[i];
        to.splitChannel[i] = from.splitChannel[i];
        to.splitValue[i] = from.splitValue[i];
    }
    return to;
}

class NearestGridEquivalence
    : public testing::TestWithParam<std::tuple<TableCase, bool>>
{
};

TEST_P(NearestGridEquivalence, AnswersAsThePlainSearch)
{
    const TableCase &c = std::get<0>(GetParam());
    const bool forDiffusion = std::get<1>(GetParam());
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::vector<uint8_t> frame =
            makeFrame(c.content, c.width, c.height, random);
        reference::GIF_ColourTable plain;
        reference::buildColourTable(nullptr, frame.data(), c.width, c.height,
                                    c.depth, forDiffusion, plain);
        const GIF_ColourTable table = copyTable(plain);
        GIF_NearestGrid grid(table);
        if (int64_t(c.width) * c.height >= (int64_t(1) << c.depth) - 1) {
            EXPECT_TRUE(grid.usable()) << "every entry was set from pixels";
        }
        if (!grid.usable())
            continue;

        std::vector<std::tuple<int32_t, int32_t, int32_t>> queries;
        for (int q = 0; q < 60000; ++q)
            queries.emplace_back(int32_t(random() % 256), int32_t(random() % 256),
                                 int32_t(random() % 256));
        for (int32_t node = 1; node < (1 << c.depth); ++node)
            for (int32_t offset = -1; offset <= 1; ++offset)
                for (int q = 0; q < 20; ++q) {
                    int32_t query[3] = {int32_t(random() % 256),
                                        int32_t(random() % 256),
                                        int32_t(random() % 256)};
                    const int32_t value = plain.splitValue[node] + offset;
                    if (value < 0 || value > 255)
                        continue;
                    query[plain.splitChannel[node]] = value;
                    queries.emplace_back(query[0], query[1], query[2]);
                }
        for (int32_t entry = 1; entry < (1 << c.depth); ++entry)
            queries.emplace_back(plain.red[entry], plain.green[entry],
                                 plain.blue[entry]);

        for (const auto &query : queries) {
            const int32_t red = std::get<0>(query);
            const int32_t green = std::get<1>(query);
            const int32_t blue = std::get<2>(query);
            const uint32_t have = grid.find(red, green, blue);
            if (have == 0)
                continue;
            int32_t want = 1;
            int32_t wantDiff = 1000000;
            reference::findNearestColour(plain, red, green, blue, want,
                                         wantDiff, 1);
            if (int32_t(have) != want) {
                ADD_FAILURE() << "query (" << red << ", " << green << ", "
                              << blue << "): have index " << have
                              << ", want index " << want;
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NearestGridEquivalence,
    testing::Combine(testing::ValuesIn(tableCases), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<TableCase, bool>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Diffusion" : "_Nearest");
    });

}
