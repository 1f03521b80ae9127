#include "nearest/GIF_CandidateList.h"

#include "nearest/GIF_TreeOrder.h"

#include <algorithm>

namespace {

int32_t absolute(int32_t value) { return value < 0 ? -value : value; }
int32_t greater(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t lesser(int32_t a, int32_t b) { return a < b ? a : b; }

uint32_t colourOf(const GIF_ColourTable &table, int32_t entry)
{
    return uint32_t(table.red[entry]) | uint32_t(table.green[entry]) << 8 |
           uint32_t(table.blue[entry]) << 16;
}

// Per channel, how far a colour lies from the cell's low and high ends.
struct EndDistances {
    int32_t toLow[3];
    int32_t toHigh[3];
};

// Whether d_f(q) < d_e(q) for every q of the cell.
// NEARESTGRID.md, step W, test 2.
bool alwaysCloser(const EndDistances &f, const EndDistances &e)
{
    int32_t gap = 0;
    for (int c = 0; c < 3; ++c)
        gap += lesser(e.toLow[c] - f.toLow[c], e.toHigh[c] - f.toHigh[c]);
    return gap >= 1;
}

// The list from the entries that pass test 1, given as sort keys: test 2
// against the others, the limit, and step S when `ordered`. `near` is sorted
// here.
bool selectCandidates(const GIF_ColourTable &table, const int32_t low[3], const int32_t high[3],
                      uint64_t *near, int32_t nearCount, int32_t largest, bool ordered,
                      GIF_CandidateList &list)
{
    // Likeliest witnesses first: the least sum of the bounds. Entries of one
    // colour come next to each other and are tested once.
    // NEARESTGRID.md, step W.
    std::sort(near, near + nearCount);
    int32_t groupStart[GIF_Format::indexCount + 1];
    int32_t groupCount = 0;
    for (int32_t i = 0; i < nearCount; ++i)
        if (i == 0 || (near[i] >> 8) != (near[i - 1] >> 8))
            groupStart[groupCount++] = i;
    groupStart[groupCount] = nearCount;
    const uint8_t *channels[3] = {table.red, table.green, table.blue};
    EndDistances ends[GIF_Format::indexCount];
    for (int32_t g = 0; g < groupCount; ++g) {
        const int32_t entry = int32_t(near[groupStart[g]] & 0xFFu);
        for (int c = 0; c < 3; ++c) {
            ends[g].toLow[c] = absolute(low[c] - channels[c][entry]);
            ends[g].toHigh[c] = absolute(high[c] - channels[c][entry]);
        }
    }

    int32_t count = 0;
    for (int32_t g = 0; g < groupCount; ++g) {
        bool beaten = false;
        for (int32_t h = 0; h < groupCount && !beaten; ++h)
            beaten = h != g && alwaysCloser(ends[h], ends[g]);
        if (beaten)
            continue;
        if (count + groupStart[g + 1] - groupStart[g] > largest)
            return false;
        for (int32_t i = groupStart[g]; i < groupStart[g + 1]; ++i)
            list.entries[count++] = uint8_t(near[i] & 0xFFu);
    }
    list.count = count;
    list.inVisitingOrder = false;
    if (!ordered)
        return true;
    // NEARESTGRID.md, step S.
    bool oneOrder = true;
    for (int32_t i = 0; i < count && oneOrder; ++i)
        for (int32_t j = i + 1; j < count && oneOrder; ++j) {
            const int32_t ancestor =
                GIF_TreeOrder::commonAncestor(table, list.entries[i], list.entries[j]);
            const int32_t c = table.splitChannel[ancestor];
            const int32_t position = table.splitValue[ancestor];
            oneOrder = low[c] >= position || high[c] < position;
        }
    list.inVisitingOrder = oneOrder;
    if (oneOrder)
        for (int32_t i = 1; i < count; ++i)
            for (int32_t j = i; j > 0 && GIF_TreeOrder::visitedBefore(table, list.entries[j],
                                                                      list.entries[j - 1], low);
                 --j)
                std::swap(list.entries[j], list.entries[j - 1]);
    return true;
}

uint64_t sortKey(const GIF_ColourTable &table, int32_t entry, int32_t nearest, int32_t farthest)
{
    return uint64_t(nearest + farthest) << 32 | uint64_t(colourOf(table, entry)) << 8 |
           uint64_t(entry);
}

// The list from the whole table.
bool buildFromTable(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                    int32_t largest, bool ordered, GIF_CandidateList &list)
{
    const GIF_ColourTable &table = colours.table;
    const int32_t entries = 1 << table.depth;
    int32_t high[3];
    for (int c = 0; c < 3; ++c)
        high[c] = low[c] + side - 1;
    // Over all 256 slots, in 16 bits, so that the compiler vectorises it: no
    // sum exceeds 3 * (4096 + 1023). For low <= high, the farthest term
    // max(|low - v|, |high - v|) is max(v - low, high - v), and the closest
    // is what lies beyond the nearer end, if anything.
    // NEARESTGRID.md, step B.
    int16_t nearest[GIF_Format::indexCount];
    int16_t farthest[GIF_Format::indexCount];
    int32_t bound = 1 << 30;
    for (int32_t entry = 0; entry < GIF_Format::indexCount; ++entry) {
        int32_t far = 0;
        int32_t closest = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t aboveLow = colours.colours[c][entry] - low[c];
            const int32_t belowHigh = high[c] - colours.colours[c][entry];
            far += greater(aboveLow, belowHigh);
            closest += greater(0, -lesser(aboveLow, belowHigh));
        }
        nearest[entry] = int16_t(closest);
        farthest[entry] = int16_t(far);
        bound = lesser(bound, far);
    }
    // Test 1 keeps only entries whose least difference reaches the least
    // greatest one. NEARESTGRID.md, step W.
    uint64_t near[GIF_Format::indexCount];
    int32_t nearCount = 0;
    for (int32_t entry = 1; entry < entries; ++entry)
        if (nearest[entry] <= bound)
            near[nearCount++] = sortKey(table, entry, nearest[entry], farthest[entry]);
    return selectCandidates(table, low, high, near, nearCount, largest, ordered, list);
}

}  // namespace

GIF_CandidateColours::GIF_CandidateColours(const GIF_ColourTable &of) : table(of)
{
    const uint8_t *channels[3] = {of.red, of.green, of.blue};
    const int32_t entries = 1 << of.depth;
    for (int c = 0; c < 3; ++c)
        for (int32_t entry = 0; entry < GIF_Format::indexCount; ++entry)
            colours[c][entry] =
                entry == 0 || entry >= entries ? padding : int16_t(channels[c][entry]);
}

bool buildCandidateList(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                        int32_t largest, GIF_CandidateList &list)
{
    return buildFromTable(colours, low, side, largest, true, list);
}

bool buildRegionList(const GIF_CandidateColours &colours, const int32_t low[3], int32_t side,
                     int32_t largest, GIF_CandidateList &list)
{
    return buildFromTable(colours, low, side, largest, false, list);
}

bool buildCandidateListWithin(const GIF_CandidateColours &colours, const uint8_t *among,
                              int32_t amongCount, const int32_t low[3], int32_t side,
                              int32_t largest, GIF_CandidateList &list)
{
    const GIF_ColourTable &table = colours.table;
    int32_t high[3];
    for (int c = 0; c < 3; ++c)
        high[c] = low[c] + side - 1;
    // Steps B and W, test 1, over the region's entries alone: an entry it
    // left out loses everywhere in the region, so also in the cell, and the
    // least greatest difference over fewer entries still bounds d(q).
    // NEARESTGRID.md, step H.
    int32_t nearest[GIF_Format::indexCount];
    int32_t farthest[GIF_Format::indexCount];
    int32_t bound = 1 << 30;
    for (int32_t i = 0; i < amongCount; ++i) {
        int32_t far = 0;
        int32_t closest = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t aboveLow = colours.colours[c][among[i]] - low[c];
            const int32_t belowHigh = high[c] - colours.colours[c][among[i]];
            far += greater(aboveLow, belowHigh);
            closest += greater(0, -lesser(aboveLow, belowHigh));
        }
        nearest[i] = closest;
        farthest[i] = far;
        bound = lesser(bound, far);
    }
    uint64_t near[GIF_Format::indexCount];
    int32_t nearCount = 0;
    for (int32_t i = 0; i < amongCount; ++i)
        if (nearest[i] <= bound)
            near[nearCount++] = sortKey(table, among[i], nearest[i], farthest[i]);
    return selectCandidates(table, low, high, near, nearCount, largest, true, list);
}
