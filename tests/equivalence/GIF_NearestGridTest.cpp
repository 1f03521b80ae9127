#include "TS_Frames.h"
#include "TableCopy.h"

#include "GIF_ColourTable.h"
#include "nearest/GIF_CandidateList.h"
#include "nearest/GIF_ListScan.h"
#include "nearest/GIF_NearestGrid.h"
#include "nearest/GIF_NearestLookup.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The grid answers the mappings' queries from candidate lists per cell: each
// of its answers must be the plain search's, ties and visiting order
// included, for queries anywhere in a cell, on split values and next to them.
// Both grids answer byte colours (the look-up brings diffused colours above
// 255 down to them); the grid of diffused colours has a block for every
// region and holds far more lists.
// Every scan the compiler builds is held against the plain search, so the
// narrower ones are tested where a wider one ships; the AVX2 one where the
// processor runs it.

namespace {

// Sanitizer builds run every case on a fifth of the queries.
#if defined(__SANITIZE_ADDRESS__)
const int queryShare = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const int queryShare = 5;
#else
const int queryShare = 1;
#endif
#else
const int queryShare = 1;
#endif

struct TableCase {
    const char *name;
    int32_t width;
    int32_t height;
    TS_Content content;
    int32_t depth;
    // The share of the grid's queries whose cells' lists fit: all but those
    // of cells where many entries share few colours.
    int32_t answeredPercent;
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

const TableCase tableCases[] = {
    {"Photo", 160, 90, TS_Content::photo, 8, 100},
    {"Noise", 97, 61, TS_Content::noise, 8, 100},
    {"Gradient", 160, 90, TS_Content::gradient, 8, 100},
    // Five colours for 255 entries: about 51 entries of each colour.
    {"FewColours", 64, 48, TS_Content::fewColours, 8, 40},
    {"Grey", 64, 48, TS_Content::grey, 8, 100},
    // 255 entries of one colour: no list fits.
    {"Flat", 40, 30, TS_Content::flat, 8, 0},
    {"Exactly255Pixels", 255, 1, TS_Content::noise, 8, 100},
    {"Only254Pixels", 127, 2, TS_Content::noise, 8, 100},
    {"DepthOne", 30, 20, TS_Content::photo, 1, 100},
    {"DepthTwo", 30, 20, TS_Content::photo, 2, 100},
    {"DepthFive", 50, 40, TS_Content::noise, 5, 100},
};

struct Query {
    int32_t red;
    int32_t green;
    int32_t blue;
};

std::ostream &operator<<(std::ostream &os, const Query &q)
{
    return os << "query (" << q.red << ", " << q.green << ", " << q.blue << ")";
}

int32_t plainAnswer(const reference::GIF_ColourTable &plain, const Query &q)
{
    int32_t index = 1;
    int32_t diff = 1000000;
    reference::findNearestColour(plain, q.red, q.green, q.blue, index, diff, 1);
    return index;
}

// Random queries below `limit`, queries on every split value and next to
// it, and the entries' own colours.
std::vector<Query> queriesFor(const reference::GIF_ColourTable &plain, int32_t limit,
                              std::mt19937 &random)
{
    std::vector<Query> queries;
    auto any = [&] { return int32_t(random() % uint32_t(limit)); };
    for (int q = 0; q < 60000 / queryShare; ++q)
        queries.push_back({any(), any(), any()});
    for (int32_t node = 1; node < (1 << plain.depth); ++node)
        for (int32_t offset = -1; offset <= 1; ++offset)
            for (int q = 0; q < 20 / queryShare; ++q) {
                int32_t query[3] = {any(), any(), any()};
                const int32_t value = plain.splitValue[node] + offset;
                if (value < 0 || value > 255)
                    continue;
                query[plain.splitChannel[node]] = value;
                queries.push_back({query[0], query[1], query[2]});
            }
    for (int32_t entry = 1; entry < (1 << plain.depth); ++entry)
        queries.push_back({plain.red[entry], plain.green[entry], plain.blue[entry]});
    return queries;
}

// The list of the cell with corner `low` and side `side` as the grid builds
// it: from the list of its region, the cube of twice its side around it,
// when that holds at most twice `largest` entries, else from the table.
bool buildListInRegion(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                       int32_t largest, GIF_CandidateList &list)
{
    const int32_t regionSide = 2 * side;
    const int32_t regionLow[3] = {low[0] / regionSide * regionSide,
                                  low[1] / regionSide * regionSide,
                                  low[2] / regionSide * regionSide};
    GIF_CandidateList region;
    if (!buildRegionList(colours, regionLow, regionSide, 2 * largest, region))
        return buildCandidateList(colours, low, side, largest, list);
    return buildCandidateListWithin(colours, region.entries, region.count, low, side, largest,
                                    list);
}

// Whether the list of the query's cell fits the layout's longest list, by
// cell.
template <typename Layout>
class ListFits {
public:
    explicit ListFits(const GIF_ColourTable &table) : colours(table) {}

    bool operator()(const Query &q)
    {
        const int32_t side = GIF_CellStore<Layout>::cellSide;
        const int32_t low[3] = {q.red / side * side, q.green / side * side, q.blue / side * side};
        const int32_t key = low[0] << 20 | low[1] << 10 | low[2];
        const auto known = fits.find(key);
        if (known != fits.end())
            return known->second;
        GIF_CandidateList list;
        return fits[key] = buildListInRegion(colours, low, side, 1 << Layout::listBits, list);
    }

private:
    const GIF_CandidateColours colours;
    std::map<int32_t, bool> fits;
};

struct Table {
    reference::GIF_ColourTable plain;
    GIF_ColourTable table;
    bool everyEntrySet;
};

Table makeTable(const TableCase &c, bool forDiffusion, std::mt19937 &random)
{
    const std::vector<uint8_t> frame = makeFrame(c.content, c.width, c.height, random);
    Table t;
    reference::buildColourTable(nullptr, frame.data(), c.width, c.height, c.depth, forDiffusion,
                                t.plain);
    t.table = copyTable(t.plain);
    t.everyEntrySet = int64_t(c.width) * c.height >= (int64_t(1) << c.depth) - 1;
    return t;
}

// Every answer is the plain search's; and since each grid takes at most
// `batch` queries, for whose regions, regions' lists and cells' lists the
// layout has room, a query goes unanswered exactly when its cell's list is
// too long.
template <typename Layout, GIF_ListScan::Scan scan>
void expectPlainAnswers(const Table &t, int32_t limit, int32_t answeredPercent,
                        std::mt19937 &random)
{
    typedef GIF_NearestGrid<Layout, scan> Grid;
    const int64_t roomFor = Layout::poolSize / (2 + 3 * (int64_t(1) << Layout::listBits));
    const int64_t batch = roomFor < 1000 ? roomFor : 1000;
    static_assert(Layout::blockCount >= 1000, "a block for every query");
    ListFits<Layout> listFits(t.table);
    const std::vector<Query> queries = queriesFor(t.plain, limit, random);
    std::unique_ptr<Grid> grid;
    int64_t answered = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        if (i % batch == 0) {
            grid.reset(new Grid(t.table));
            if (t.everyEntrySet) {
                ASSERT_TRUE(grid->usable()) << "every entry was set from pixels";
            }
            if (!grid->usable())
                return;
        }
        const Query &q = queries[i];
        ASSERT_TRUE(Grid::covers(q.red, q.green, q.blue)) << q;
        const uint32_t have = grid->find(q.red, q.green, q.blue);
        if (have == 0) {
            ASSERT_FALSE(listFits(q)) << q << ": unanswered, though its cell's list fits";
            continue;
        }
        ++answered;
        ASSERT_TRUE(listFits(q)) << q << ": answered, though its cell's list is too long";
        ASSERT_EQ(int32_t(have), plainAnswer(t.plain, q)) << q;
    }
    EXPECT_GE(answered * 100, int64_t(queries.size()) * answeredPercent)
        << "answered " << answered << " of " << queries.size();
}

enum class Layout { bytes, diffused };

struct GridCase {
    const char *name;
    Layout layout;
    GIF_ListScan::Scan scan;
    bool needsAvx2;
};

void PrintTo(const GridCase &c, std::ostream *os) { *os << c.name; }

const GridCase gridCases[] = {
    {"Bytes", Layout::bytes, GIF_ListScan::scanScalar, false},
    {"Diffused", Layout::diffused, GIF_ListScan::scanScalar, false},
#if GIF_SIMD_SSE2
    {"BytesSse2", Layout::bytes, GIF_ListScan::scanSse2, false},
    {"DiffusedSse2", Layout::diffused, GIF_ListScan::scanSse2, false},
#endif
#if GIF_SIMD_AVX2
    {"BytesAvx2", Layout::bytes, GIF_ListScan::scanAvx2, true},
    {"DiffusedAvx2", Layout::diffused, GIF_ListScan::scanAvx2, true},
#endif
};

typedef std::tuple<TableCase, bool, GridCase> GridParam;

class NearestGridEquivalence : public testing::TestWithParam<GridParam> {};

TEST_P(NearestGridEquivalence, AnswersAsThePlainSearch)
{
    const TableCase &c = std::get<0>(GetParam());
    const bool forDiffusion = std::get<1>(GetParam());
    const GridCase &g = std::get<2>(GetParam());
    if (g.needsAvx2 && !GIF_Simd::hasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Table t = makeTable(c, forDiffusion, random);
        if (g.layout == Layout::bytes && g.scan == GIF_ListScan::scanScalar)
            expectPlainAnswers<GIF_NearestGridBytes, GIF_ListScan::scanScalar>(
                t, 256, c.answeredPercent, random);
        else if (g.layout == Layout::diffused && g.scan == GIF_ListScan::scanScalar)
            expectPlainAnswers<GIF_NearestGridDiffused, GIF_ListScan::scanScalar>(
                t, 256, c.answeredPercent, random);
#if GIF_SIMD_SSE2
        else if (g.layout == Layout::bytes && g.scan == GIF_ListScan::scanSse2)
            expectPlainAnswers<GIF_NearestGridBytes, GIF_ListScan::scanSse2>(
                t, 256, c.answeredPercent, random);
        else if (g.layout == Layout::diffused && g.scan == GIF_ListScan::scanSse2)
            expectPlainAnswers<GIF_NearestGridDiffused, GIF_ListScan::scanSse2>(
                t, 256, c.answeredPercent, random);
#endif
#if GIF_SIMD_AVX2
        else if (g.layout == Layout::bytes)
            expectPlainAnswers<GIF_NearestGridBytes, GIF_ListScan::scanAvx2>(
                t, 256, c.answeredPercent, random);
        else
            expectPlainAnswers<GIF_NearestGridDiffused, GIF_ListScan::scanAvx2>(
                t, 256, c.answeredPercent, random);
#endif
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, NearestGridEquivalence,
                         testing::Combine(testing::ValuesIn(tableCases), testing::Bool(),
                                          testing::ValuesIn(gridCases)),
                         [](const testing::TestParamInfo<GridParam> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Diffusion_" : "_Nearest_") +
                                    std::get<2>(info.param).name;
                         });

// A list holds every entry of least difference for any query of its cell,
// and a list marked as in visiting order has the search's result first among
// those; checked against every query of the cell, entry by entry, for lists
// built from the whole table and from their region's list.
typedef std::tuple<TableCase, bool> ListParam;

class CandidateListBruteForce : public testing::TestWithParam<ListParam> {};

TEST_P(CandidateListBruteForce, HoldsEveryNearestEntryOfTheCell)
{
    const TableCase &c = std::get<0>(GetParam());
    const bool inRegion = std::get<1>(GetParam());
    std::mt19937 random(7);
    const Table t = makeTable(c, true, random);
    if (!t.everyEntrySet)
        return;
    const GIF_CandidateColours colours(t.table);
    const int32_t side = 8;
    const int32_t entries = 1 << t.plain.depth;
    std::vector<std::vector<int32_t>> cells;
    for (int i = 0; i < 60 / queryShare; ++i)
        cells.push_back({int32_t(random() % 64) * side, int32_t(random() % 64) * side,
                         int32_t(random() % 64) * side});
    for (int32_t entry = 1; entry < entries; entry += 7)
        cells.push_back({t.plain.red[entry] / side * side, t.plain.green[entry] / side * side,
                         t.plain.blue[entry] / side * side});
    int ordered = 0;
    for (const std::vector<int32_t> &low : cells) {
        GIF_CandidateList list;
        ASSERT_TRUE(inRegion ? buildListInRegion(colours, low.data(), side, 255, list)
                             : buildCandidateList(colours, low.data(), side, 255, list));
        ordered += list.inVisitingOrder ? 1 : 0;
        const std::vector<uint8_t> listed(list.entries, list.entries + list.count);
        for (int32_t dr = 0; dr < side; ++dr)
            for (int32_t dg = 0; dg < side; ++dg)
                for (int32_t db = 0; db < side; ++db) {
                    const Query q = {low[0] + dr, low[1] + dg, low[2] + db};
                    std::vector<int32_t> diffs(size_t(entries), 1 << 30);
                    for (int32_t e = 1; e < entries; ++e)
                        diffs[size_t(e)] = std::abs(q.red - t.plain.red[e]) +
                                           std::abs(q.green - t.plain.green[e]) +
                                           std::abs(q.blue - t.plain.blue[e]);
                    const int32_t least = *std::min_element(diffs.begin() + 1, diffs.end());
                    for (int32_t e = 1; e < entries; ++e)
                        if (diffs[size_t(e)] == least) {
                            ASSERT_NE(std::find(listed.begin(), listed.end(), e), listed.end())
                                << q << ": entry " << e << " is nearest, not listed";
                        }
                    if (!list.inVisitingOrder)
                        continue;
                    const auto first = std::find_if(listed.begin(), listed.end(),
                                                    [&](uint8_t e) { return diffs[e] == least; });
                    ASSERT_EQ(int32_t(*first), plainAnswer(t.plain, q))
                        << q << ": the list's order is not the search's";
                }
    }
    EXPECT_GT(ordered, 0) << "no list was in visiting order";
}

INSTANTIATE_TEST_SUITE_P(Tables, CandidateListBruteForce,
                         testing::Combine(testing::ValuesIn(tableCases), testing::Bool()),
                         [](const testing::TestParamInfo<ListParam> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_InRegion" : "_FromTable");
                         });

// Far fewer blocks and bytes than any frame needs.
struct TinyLayout {
    static const int valueBits = 8;
    static const uint32_t blockCount = 4;
    static const uint32_t poolSize = 256;
    static const int listBits = 5;
    typedef uint16_t Offset;
};

// Diffused components reach beyond the diffusion grid: the look-up answers
// as the plain search on both sides of the grid's last value, and far above.
TEST(NearestLookup, DiffusedColoursBeyondTheGridAnswerAsThePlainSearch)
{
    std::mt19937 random(5);
    const Table t = makeTable(tableCases[0], true, random);
    const std::unique_ptr<GIF_NearestLookup<GIF_NearestGridDiffused>> lookup(
        new GIF_NearestLookup<GIF_NearestGridDiffused>(t.table));
    const int32_t last = (1 << GIF_NearestGridDiffused::valueBits) - 1;
    const int32_t values[] = {0, 128, 255, last - 1, last, last + 1, 1023, 2047};
    int64_t beyond = 0;
    for (int32_t red : values)
        for (int32_t green : values)
            for (int32_t blue : values)
                for (int32_t step = 0; step < 8; ++step) {
                    const Query q = {red ^ (step & 1), green ^ (step >> 1 & 1),
                                     blue ^ (step >> 2 & 1)};
                    beyond +=
                        GIF_NearestGrid<GIF_NearestGridDiffused>::covers(q.red, q.green, q.blue)
                            ? 0
                            : 1;
                    ASSERT_EQ(int32_t(lookup->find(q.red, q.green, q.blue)),
                              plainAnswer(t.plain, q))
                        << q;
                }
    EXPECT_GT(beyond, 0) << "no query beyond the grid";
}

// Once the grid's blocks and pool are spent it answers nothing more, and the
// look-up answers those queries through the tree: the same entries.
TEST(NearestLookup, FullGridFallsBackToTheTree)
{
    std::mt19937 random(3);
    const Table t = makeTable(tableCases[0], false, random);
    GIF_NearestGrid<TinyLayout> grid(t.table);
    GIF_NearestLookup<TinyLayout> lookup(t.table);
    ASSERT_TRUE(grid.usable());
    const std::vector<Query> queries = queriesFor(t.plain, 256, random);
    int64_t unanswered = 0;
    for (const Query &q : queries) {
        unanswered += grid.find(q.red, q.green, q.blue) == 0 ? 1 : 0;
        ASSERT_EQ(int32_t(lookup.find(q.red, q.green, q.blue)), plainAnswer(t.plain, q)) << q;
    }
    EXPECT_GT(unanswered, int64_t(queries.size()) / 2);
}

}  // namespace
