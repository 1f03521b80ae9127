/*
 * Builds a colour table from a generated frame with the reference code, copies it into the type
 * the grid takes, and asks both the grid and the reference search for the same colours. Since both
 * sides hold the same table, a difference can only come from the searching. One seeded generator
 * makes the frame and then the queries, so a failing seed can be repeated. A case ends at its
 * first mismatch.
 */
#include "TableCopy.h"
#include "TestFrames.h"

#include "GIF_ColourTable.h"
#include "internal/GIF_NearestGrid.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The grid answers the mappings' queries from candidate lists per cell: each
// of its answers must be the plain search's, ties and visiting order
// included, for queries anywhere in a cell, on split values and next to them.
// The stack grid answers byte colours; the heap grid of the diffusion also
// colours up to 511, which diffusion produces, and holds far more lists.

namespace
{

// Sanitizer builds run every case on a fifth of the queries.
#if defined(__SANITIZE_ADDRESS__)
const int queryShare = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query sits in a nested condition because a compiler without __has_feature could not
// parse it as part of the defined() test.
const int queryShare = 5;
#else
const int queryShare = 1;
#endif
#else
const int queryShare = 1;
#endif

struct TableCase
{
    const char *name;
    int32_t width;
    int32_t height;
    Content content;
    int32_t depth;
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

// The two pixel-count cases sit on either side of a limit: at depth 8 there are 255 entries from
// index 1 up, so 255 pixels can set them all and 127 x 2 = 254 cannot.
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

struct GridCase
{
    const char *name;
    int32_t limit;
};

void PrintTo(const GridCase &c, std::ostream *os) { *os << c.name; }

// The limit is exclusive: 256 gives channels 0 to 255, 512 gives 0 to 511. It also picks the
// grid's layout in the test body.
const GridCase gridCases[] = {{"Stack", 256}, {"Heap", 512}};

// The order here must match the std::get indices and the generators given to Combine.
typedef std::tuple<TableCase, bool, GridCase> GridParam;

// Expects table to be a copy of plain, and limit to stay within the colours that Layout covers.
template <typename Layout>
void expectPlainAnswers(const reference::GIF_ColourTable &plain,
                        const GIF_ColourTable &table, int32_t limit,
                        bool everyEntrySet, std::mt19937 &random)
{
    const std::unique_ptr<GIF_NearestGrid<Layout>> grid(
        new GIF_NearestGrid<Layout>(table));
    if (everyEntrySet) {
        EXPECT_TRUE(grid->usable()) << "every entry was set from pixels";
    }
    // Only a table with unset entries may get here without a failure; there is then no answer to
    // compare.
    if (!grid->usable())
        return;

    std::vector<std::tuple<int32_t, int32_t, int32_t>> queries;
    for (int q = 0; q < 60000 / queryShare; ++q)
        queries.emplace_back(int32_t(random() % limit), int32_t(random() % limit),
                             int32_t(random() % limit));
    // Split nodes are numbered from 1, so depth 8 has 255 of them. Each is probed one below, at
    // and one above its split value, where a wrong cell border would show.
    for (int32_t node = 1; node < (1 << plain.depth); ++node)
        for (int32_t offset = -1; offset <= 1; ++offset)
            for (int q = 0; q < 20 / queryShare; ++q) {
                int32_t query[3] = {int32_t(random() % limit),
                                    int32_t(random() % limit),
                                    int32_t(random() % limit)};
                // Values outside 0 to 255 are dropped: a split at 0 has no neighbour below. The
                // other two channels still range over the whole limit.
                const int32_t value = plain.splitValue[node] + offset;
                if (value < 0 || value > 255)
                    continue;
                query[plain.splitChannel[node]] = value;
                queries.emplace_back(query[0], query[1], query[2]);
            }
    // The table's own colours are exact hits, and entries that share a colour test how ties are
    // settled.
    for (int32_t entry = 1; entry < (1 << plain.depth); ++entry)
        queries.emplace_back(plain.red[entry], plain.green[entry],
                             plain.blue[entry]);

    for (const auto &query : queries) {
        const int32_t red = std::get<0>(query);
        const int32_t green = std::get<1>(query);
        const int32_t blue = std::get<2>(query);
        ASSERT_TRUE(GIF_NearestGrid<Layout>::covers(red, green, blue))
            << "query (" << red << ", " << green << ", " << blue << ")";
        const uint32_t have = grid->find(red, green, blue);
        // Index 0 means the grid gives no answer for this colour, so it is not a mismatch.
        if (have == 0)
            continue;
        int32_t want = 1;
        // Larger than even a squared distance could be, 3 x 511 x 511 = 783363, so the search
        // starts with no real candidate.
        int32_t wantDiff = 1000000;
        reference::findNearestColour(plain, red, green, blue, want, wantDiff,
                                     1);
        if (int32_t(have) != want) {
            ADD_FAILURE() << "query (" << red << ", " << green << ", " << blue
                          << "): have index " << have << ", want index "
                          << want;
            return;
        }
    }
}

class NearestGridEquivalence : public testing::TestWithParam<GridParam>
{
};

TEST_P(NearestGridEquivalence, AnswersAsThePlainSearch)
{
    const TableCase &c = std::get<0>(GetParam());
    const bool forDiffusion = std::get<1>(GetParam());
    const GridCase &g = std::get<2>(GetParam());
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::vector<uint8_t> frame =
            makeFrame(c.content, c.width, c.height, random);
        reference::GIF_ColourTable plain;
        reference::buildColourTable(nullptr, frame.data(), c.width, c.height,
                                    c.depth, forDiffusion, plain);
        const GIF_ColourTable table = copyTable(plain);
        // Entry 0 is not counted, hence the minus one. The product is taken in 64 bits so that it
        // cannot overflow.
        const bool everyEntrySet =
            int64_t(c.width) * c.height >= (int64_t(1) << c.depth) - 1;
        if (g.limit > 256)
            expectPlainAnswers<GIF_NearestGridOnHeap>(plain, table, g.limit,
                                                      everyEntrySet, random);
        else
            expectPlainAnswers<GIF_NearestGridOnStack>(plain, table, g.limit,
                                                       everyEntrySet, random);
        // A fatal assertion leaves only the helper, so the test has to look for failures itself to
        // skip the remaining seeds.
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

// Eleven tables, two mappings and two grids make 44 tests, with names such as
// Photo_Diffusion_Heap.
INSTANTIATE_TEST_SUITE_P(
    Tables, NearestGridEquivalence,
    testing::Combine(testing::ValuesIn(tableCases), testing::Bool(),
                     testing::ValuesIn(gridCases)),
    [](const testing::TestParamInfo<GridParam> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Diffusion_" : "_Nearest_") +
               std::get<2>(info.param).name;
    });

}
