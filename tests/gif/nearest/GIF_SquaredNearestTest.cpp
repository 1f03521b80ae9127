/*
 * Checks a nearest-entry search against a plain scan that measures every entry, asking for the
 * same entry and the same distance each time. Random tables with awkward layouts come from
 * tableOf, a search object is reset to one, and each find is then compared with what scanned
 * returns for that table. Fixed seeds let a failing query be repeated. Ties are part of the
 * contract here: when distances are equal the lowest entry number must win, so a search that
 * visits entries in another order still has to settle ties that way.
 */
#include "GIF_ColourTable.h"
#include "base/GIF_ColourDistance.h"
#include "nearest/GIF_SquaredNearest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The definition: every entry from 1 on measured, the first of least
// distance kept.
int32_t scanned(const GIF_ColourTable &table, int32_t entries, int32_t red, int32_t green,
                int32_t blue, int32_t &distance)
{
    // A negative best means nothing has been measured yet, so the first entry is taken whatever
    // its distance.
    int32_t best = -1;
    int32_t bestEntry = 0;
    for (int32_t entry = 1; entry < entries; ++entry) {
        const int32_t d = GIF_ColourDistance::of(red - table.red[entry], green - table.green[entry],
                                                 blue - table.blue[entry]);
        // The strict comparison is what settles ties. In Repeated3 entries 1 and 2 hold one
        // colour, so the answer is 1 for every query; with <= it would be 2.
        if (best < 0 || d < best) {
            best = d;
            bestEntry = entry;
        }
    }
    distance = best;
    return bestEntry;
}

enum class Entries {
    random,     // anywhere in the cube
    clustered,  // a few values apart, many equidistant from a query
    repeated,   // each colour twice: exact ties
    grey,       // on the diagonal
};

struct TableCase {
    const char *name;
    Entries kind;
    int32_t entries;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages.
void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

GIF_ColourTable tableOf(const TableCase &c, std::mt19937 &random)
{
    GIF_ColourTable table;
    std::memset(&table, 0, sizeof table);
    table.depth = 8;
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> near(-3, 3);
    // Drawn once for each table, so that all clustered entries lie within 3 of one colour in each
    // channel.
    const int centre[3] = {value(random), value(random), value(random)};
    // Entry 0 stays black from the memset and is left out of the scan as well.
    for (int32_t entry = 1; entry < c.entries; ++entry) {
        uint8_t *channels[3] = {&table.red[entry], &table.green[entry], &table.blue[entry]};
        // Drawn for every kind, used or not. Each draw advances the shared generator, so moving it
        // would change all later tables.
        const int grey = value(random);
        for (int ch = 0; ch < 3; ++ch) {
            switch (c.kind) {
            case Entries::random:
                *channels[ch] = uint8_t(value(random));
                break;
            case Entries::clustered: {
                // Clamped before the cast: 254 + 3 = 257 becomes 255, where a bare cast would wrap
                // to 1, far from the cluster.
                const int v = centre[ch] + near(random);
                *channels[ch] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                break;
            }
            case Entries::repeated: {
                // Entries are filled in rising order, so an even entry copies a finished
                // neighbour: 2 from 1, 4 from 3. Odd entries draw new values.
                const uint8_t *before[3] = {&table.red[entry - 1], &table.green[entry - 1],
                                            &table.blue[entry - 1]};
                *channels[ch] = entry % 2 == 0 ? *before[ch] : uint8_t(value(random));
                break;
            }
            case Entries::grey:
                *channels[ch] = uint8_t(grey);
                break;
            }
        }
    }
    return table;
}

class SquaredNearestFind : public testing::TestWithParam<TableCase> {};

// Random queries, queries around the entries (where ties crowd) and the same
// query twice running (the cache), each against the scan of every entry.
TEST_P(SquaredNearestFind, SameAsScanningEveryEntry)
{
    const TableCase &c = GetParam();
    std::mt19937 random(7);
    // One object serves all three rounds, so anything kept from an earlier table after reset would
    // show as a wrong answer.
    GIF_SquaredNearest search;
    for (int round = 0; round < 3; ++round) {
        const GIF_ColourTable table = tableOf(c, random);
        ASSERT_TRUE(search.reset(table, c.entries));
        std::uniform_int_distribution<int> value(0, 255);
        std::uniform_int_distribution<int> offset(-4, 4);
        // Needs at least two entries, or the range would be empty; TwoEntries gives exactly 1 to
        // 1.
        std::uniform_int_distribution<int> entryOf(1, c.entries - 1);
        for (int q = 0; q < 20000; ++q) {
            int32_t colour[3];
            if (q % 2 == 0) {
                for (int32_t &v : colour)
                    v = value(random);
            } else {
                const int32_t entry = entryOf(random);
                const int32_t base[3] = {table.red[entry], table.green[entry], table.blue[entry]};
                for (int ch = 0; ch < 3; ++ch) {
                    const int32_t v = base[ch] + offset(random);
                    colour[ch] = v < 0 ? 0 : v > 255 ? 255 : v;
                }
            }
            int32_t want = 0;
            const int32_t wanted = scanned(table, c.entries, colour[0], colour[1], colour[2], want);
            for (int repeat = 0; repeat < 2; ++repeat) {
                // Set afresh for each repeat, so the second call has to write the distance too and
                // cannot pass on the first call's value.
                int32_t have = -1;
                const int32_t found = search.find(colour[0], colour[1], colour[2], have);
                ASSERT_EQ(found, wanted) << "round " << round << " colour " << colour[0] << ","
                                         << colour[1] << "," << colour[2];
                ASSERT_EQ(have, want);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, SquaredNearestFind,
                         testing::Values(TableCase{"TwoEntries", Entries::random, 2},
                                         TableCase{"ThreeEntries", Entries::random, 3},
                                         TableCase{"Random17", Entries::random, 17},
                                         TableCase{"Random256", Entries::random, 256},
                                         TableCase{"Clustered256", Entries::clustered, 256},
                                         TableCase{"Repeated256", Entries::repeated, 256},
                                         TableCase{"Repeated3", Entries::repeated, 3},
                                         TableCase{"Grey64", Entries::grey, 64}),
                         [](const testing::TestParamInfo<TableCase> &info) {
                             return info.param.name;
                         });

// Every colour of the cube against a full table, so that every cell's list is
// built and used.
TEST(SquaredNearest, EveryColourOfTheCube)
{
    std::mt19937 random(11);
    const GIF_ColourTable table = tableOf({"", Entries::random, 256}, random);
    GIF_SquaredNearest search;
    ASSERT_TRUE(search.reset(table, 256));
    // Red moves by 3 and blue by 5, and both still reach 255, which makes 86 x 256 x 52 =
    // 1,144,832 queries.
    for (int32_t r = 0; r < 256; r += 3)
        for (int32_t g = 0; g < 256; g += 1)
            for (int32_t b = 0; b < 256; b += 5) {
                int32_t want = 0;
                int32_t have = 0;
                const int32_t wanted = scanned(table, 256, r, g, b, want);
                ASSERT_EQ(search.find(r, g, b, have), wanted) << r << "," << g << "," << b;
                ASSERT_EQ(have, want);
            }
}

// A copy answers for the table the original was reset to, with lists of its
// own, whatever the original does next.
TEST(SquaredNearest, CopiesSearchTheTableTheyWereGiven)
{
    std::mt19937 random(5);
    const GIF_ColourTable first = tableOf({"", Entries::random, 256}, random);
    const GIF_ColourTable second = tableOf({"", Entries::random, 40}, random);
    GIF_SquaredNearest original;
    ASSERT_TRUE(original.reset(first, 256));
    int32_t ignored = 0;
    // A query before copying means the copies are taken from an object already in use, not one
    // only just reset.
    original.find(10, 20, 30, ignored);
    GIF_SquaredNearest copy(original);
    GIF_SquaredNearest assigned;
    assigned = original;
    // Must follow both copies: from here the original answers for 40 entries while they still
    // answer for 256.
    ASSERT_TRUE(original.reset(second, 40));
    std::uniform_int_distribution<int> value(0, 255);
    for (int q = 0; q < 5000; ++q) {
        const int32_t r = value(random);
        const int32_t g = value(random);
        const int32_t b = value(random);
        int32_t want = 0;
        int32_t have = 0;
        // find and scanned write to different variables, so the order in which the macro's
        // arguments are evaluated does not matter.
        ASSERT_EQ(copy.find(r, g, b, have), scanned(first, 256, r, g, b, want));
        ASSERT_EQ(have, want);
        ASSERT_EQ(assigned.find(r, g, b, have), scanned(first, 256, r, g, b, want));
        ASSERT_EQ(original.find(r, g, b, have), scanned(second, 40, r, g, b, want));
        ASSERT_EQ(have, want);
    }
}

}  // namespace
