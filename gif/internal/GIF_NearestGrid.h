#ifndef GIF_NEARESTGRID_H
#define GIF_NEARESTGRID_H

#include "../GIF_ColourTable.h"
#include "GIF_Format.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define GIF_NEARESTGRID_SSE2 1
#include <emmintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

// The result of the tree search, for byte colours, from short lists of
// candidate entries per cell of 8 x 8 x 8 colours instead of a walk
// through the tree.
//
// Call an entry ordered when its colour lies on the side of every ancestor's
// split value that the tree gives it: no greater in a left subtree, no smaller
// in a right one. When every entry 1 .. 2^depth - 1 is ordered, the search
// (findNearestColour from the root, starting from index 1 and difference
// 1000000) returns, for a query q of no negative component, the entry that
// comes first in its visiting order among those of least difference d(q):
// - Let e* be that entry and D its difference. The search would skip e* only
//   by pruning e*'s side at an ancestor with a best difference no greater
//   than the split distance, which e*'s order makes no greater than D. The
//   best difference at such a test belongs to an entry visited earlier (the
//   first child's search has reached a leaf, and it is not entry 0: at the
//   parent of entries 0 and 1, channel 0 and value 0, such a query goes right
//   first), so it is at least D, hence D, held by an entry of difference D
//   before e* in the visiting order: there is none.
// - Every entry visited before e* has a difference above D, so e* passes the
//   strict test, and no later entry has a smaller difference.
// The visiting order puts entry a before entry b exactly when a lies below
// the child that the query enters first at the lowest common ancestor of
// their leaves: the right one when the query's component is at least the
// split value.
//
// The tables of frames with fewer changed pixels than entries hold unset
// entries that are not ordered; the grid is then not used (usable() is
// false) and every query goes through the tree.
//
// A cell's list holds every entry that can be of least difference for some
// query of the cell, so the least difference over the list is d(q) and the
// entries of the list that reach it are all those that do; the visiting order
// then picks among them. Differences over a cell C = [low, high] are bounded
// exactly, because they are separable: the least (greatest) value over C of a
// sum of per-channel terms is the sum of each term's least (greatest) value
// over its channel's interval. An entry stays out of the list when
// - its least difference over C exceeds the greatest difference over C of
//   some entry f: f is closer at every query of C; or
// - the least value over C of d_e - d_f is at least 1 for some entry f, f
//   being again closer everywhere in C. The channel term |t - e_c| - |t - f_c|
//   is monotone in t, so its least value lies at an end of the interval.
// Both tests depend on the colours alone, so entries of one colour stay or go
// together and are tested once. Any entry f will do as a witness, listed or
// not; the build tries the likeliest first and stops at the first.
//
// Of the query the argument needs only integer components and a non-negative
// red (the parent of entries 0 and 1): components above 255, which diffusion
// produces, are answered alike. Up to 511 every difference stays far below
// the padding's.
//
// Layout: components 0 .. 2^valueBits - 1 answered; blocks of cells and bytes
// of lists held; at most 2^listBits entries per list.
struct GIF_NearestGridOnStack
{
    static const int valueBits = 8;
    static const uint32_t blockCount = 1024;
    static const uint32_t poolSize = 49152;
    static const int listBits = 5;
    typedef uint16_t Offset;
};

struct GIF_NearestGridOnHeap
{
    static const int valueBits = 9;
    static const uint32_t blockCount = 16384;
    static const uint32_t poolSize = 1u << 22;
    static const int listBits = 6;
    typedef uint32_t Offset;
};

template <typename Layout> class GIF_NearestGrid
{
public:
    explicit GIF_NearestGrid(const GIF_ColourTable &table)
        : table(table), leafBase(1 << table.depth), blocksUsed(0), poolUsed(0),
          lastCellKey(noCell), lastList(nullptr)
    {
        // Entry 0, never a result, pads the lists to a multiple of four with
        // a colour farther from every byte colour than any entry.
        const uint8_t *channels[3] = {table.red, table.green, table.blue};
        for (int c = 0; c < 3; ++c) {
            colours[c][0] = padding;
            for (int32_t entry = 1; entry < GIF_Format::indexCount; ++entry) {
                colours[c][entry] = channels[c][entry];
                boundColours[c][entry] =
                    int16_t(entry < leafBase ? channels[c][entry] : padding);
            }
            boundColours[c][0] = padding;
        }
        for (int32_t entry = 0; entry < GIF_Format::indexCount; ++entry) {
            for (int c = 0; c < 3; ++c)
                wide[entry][c] = int16_t(colours[c][entry]);
            wide[entry][3] = 0;
        }
        allOrdered = true;
        for (int32_t entry = 1; entry < leafBase; ++entry)
            allOrdered = allOrdered && isOrdered(entry);
        for (uint16_t &region : regions)
            region = regionUnbuilt;
    }

    // Whether find may be asked at all; false for tables with an entry that
    // is not ordered.
    bool usable() const { return allOrdered; }

    // Whether find may be asked for this colour.
    static bool covers(int32_t red, int32_t green, int32_t blue)
    {
        return uint32_t(red | green | blue) < uint32_t(limit);
    }

    // The search's result for the colour (red, green, blue), or 0 when
    // the colour's cell has too many candidates or no room is left for its
    // list, so that the caller searches the tree.
    uint32_t find(int32_t red, int32_t green, int32_t blue)
    {
        // Neighbouring pixels mostly share a cell: its list again.
        const uint32_t cellKey = uint32_t(red >> cellBits) |
                                 uint32_t(green >> cellBits) << 8 |
                                 uint32_t(blue >> cellBits) << 16;
        if (cellKey != lastCellKey) {
            lastCellKey = cellKey;
            lastList = listOf(red, green, blue);
        }
        const uint8_t *list = lastList;
        if (list == nullptr)
            return 0;
        const int32_t count = list[0] & ~inVisitingOrder;
        const uint8_t *entries = list + 1;
#if GIF_NEARESTGRID_SSE2
        // Eight differences per step in 16-bit lanes; the padding's stay far
        // above every entry's, and lanes past the list hold farAway.
        const __m128i query = _mm_set_epi16(0, int16_t(blue), int16_t(green),
                                            int16_t(red), 0, int16_t(blue),
                                            int16_t(green), int16_t(red));
        alignas(16) int16_t differences[largestList];
        const __m128i head = differencesOf(entries, count, query);
        __m128i least = head;
        if (count > 8) {
            _mm_store_si128(reinterpret_cast<__m128i *>(differences), head);
            for (int32_t j = 8; j < count; j += 8) {
                const __m128i group = differencesOf(entries + j, count - j, query);
                _mm_store_si128(reinterpret_cast<__m128i *>(differences + j),
                                group);
                least = _mm_min_epi16(least, group);
            }
        }
        least = _mm_min_epi16(least, _mm_shuffle_epi32(least, 0x4E));
        least = _mm_min_epi16(least, _mm_shuffle_epi32(least, 0xB1));
        least = _mm_min_epi16(least, _mm_or_si128(_mm_slli_epi32(least, 16),
                                                  _mm_srli_epi32(least, 16)));
        // Two mask bits per lane.
        int32_t base = 0;
        uint32_t matches = matchesOf(head, least);
        while (matches == 0) {
            base += 8;
            matches = matchesOf(loadDifferences(differences + base), least);
        }
        uint32_t winner = entries[base + lowestBit(matches) / 2];
        if ((list[0] & inVisitingOrder) != 0)
            return winner;
        const int32_t components[3] = {red, green, blue};
        matches &= matches - 1;
        matches &= matches - 1;
        for (;;) {
            for (; matches != 0; matches &= matches - 1, matches &= matches - 1) {
                const uint32_t entry = entries[base + lowestBit(matches) / 2];
                if (visitedBefore(entry, winner, components))
                    winner = entry;
            }
            base += 8;
            if (base >= count)
                break;
            matches = matchesOf(loadDifferences(differences + base), least);
        }
        return winner;
#else
        if ((list[0] & inVisitingOrder) != 0) {
            int32_t first = 1 << 30;
            for (int32_t j = 0; j < count; ++j)
                first = lesser(first, differenceTo(entries[j], red, green, blue)
                                              << listBits |
                                          j);
            return entries[first & listMask];
        }
        int32_t first = 1 << 30;
        int32_t second = 1 << 30;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t key =
                differenceTo(entries[j], red, green, blue) << listBits | j;
            second = lesser(second, greater(first, key));
            first = lesser(first, key);
        }
        uint32_t winner = entries[first & listMask];
        if (second >> listBits == first >> listBits) {
            const int32_t least = first >> listBits;
            const int32_t query[3] = {red, green, blue};
            for (int32_t j = (first & listMask) + 1; j < count; ++j)
                if (differenceTo(entries[j], red, green, blue) == least &&
                    visitedBefore(entries[j], winner, query))
                    winner = entries[j];
        }
        return winner;
#endif
    }

private:
    typedef typename Layout::Offset Offset;
    static const int32_t limit = 1 << Layout::valueBits;
    // Cells of 8 x 8 x 8 colours, in blocks of 2 x 2 x 2 cells that are
    // made for the regions of 16 x 16 x 16 colours queries fall into.
    static const int cellBits = 3;
    static const int32_t cellSide = 1 << cellBits;
    static const int regionBits = cellBits + 1;
    static const int axisBits = Layout::valueBits - regionBits;
    static const uint32_t regionCount = 1u << (3 * axisBits);
    static const uint32_t blockCount = Layout::blockCount;
    static const int listBits = Layout::listBits;
    static const int32_t listMask = (1 << listBits) - 1;
    static const int32_t largestList = 1 << listBits;
    static const uint32_t poolSize = Layout::poolSize;
    static const uint32_t unbuilt = Offset(~Offset(0));
    static const uint32_t overflow = unbuilt - 1;
    static const uint32_t noCell = 0xFFFFFFFFu;
    // Flag in a list's count byte.
    static const int32_t inVisitingOrder = 0x80;
    static_assert(largestList < inVisitingOrder, "counts leave the flag free");
    static const uint32_t regionUnbuilt = 0xFFFFu;
    static const uint32_t regionOverflow = 0xFFFEu;
    static_assert(blockCount < regionOverflow, "block numbers fit a region");
    static const int32_t padding = 1 << 12;
    static const int16_t farAway = 0x7FFF;
    static_assert(3 * padding < farAway, "padding differences fit 16 bits");

    static int32_t absolute(int32_t value) { return value < 0 ? -value : value; }
    static int32_t greater(int32_t a, int32_t b) { return a > b ? a : b; }
    static int32_t lesser(int32_t a, int32_t b) { return a < b ? a : b; }

#if GIF_NEARESTGRID_SSE2
    // Index of the lowest set bit; `bits` is not 0.
    static int lowestBit(uint32_t bits)
    {
#if defined(__GNUC__)
        return __builtin_ctz(bits);
#else
        unsigned long index;
        _BitScanForward(&index, bits);
        return int(index);
#endif
    }

    // Per channel sums |colour - query| of two entries: red + green and blue
    // of each in 32-bit lanes.
    __m128i channelSums(const uint8_t *entries, __m128i query) const
    {
        const __m128i pair = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(wide[entries[0]])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(wide[entries[1]])));
        const __m128i signedTerms = _mm_sub_epi16(pair, query);
        const __m128i terms = _mm_max_epi16(
            signedTerms, _mm_sub_epi16(_mm_setzero_si128(), signedTerms));
        return _mm_madd_epi16(terms, _mm_set1_epi16(1));
    }

    // The differences of four entries in 32-bit lanes.
    __m128i quadDifferences(const uint8_t *entries, __m128i query) const
    {
        return _mm_madd_epi16(_mm_packs_epi32(channelSums(entries, query),
                                              channelSums(entries + 2, query)),
                              _mm_set1_epi16(1));
    }

    // The differences of the next eight entries of a list, of which
    // `remaining` (a multiple of four) are left, in 16-bit lanes.
    __m128i differencesOf(const uint8_t *entries, int32_t remaining,
                          __m128i query) const
    {
        const __m128i low = quadDifferences(entries, query);
        const __m128i high = remaining > 4 ? quadDifferences(entries + 4, query)
                                           : _mm_set1_epi32(farAway);
        return _mm_packs_epi32(low, high);
    }

    static __m128i loadDifferences(const int16_t *differences)
    {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(differences));
    }

    static uint32_t matchesOf(__m128i differences, __m128i least)
    {
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(differences, least)));
    }
#endif

    int32_t component(int32_t entry, int c) const
    {
        return colours[c][entry];
    }

    int32_t differenceTo(uint32_t entry, int32_t red, int32_t green,
                         int32_t blue) const
    {
        return absolute(red - colours[0][entry]) +
               absolute(green - colours[1][entry]) +
               absolute(blue - colours[2][entry]);
    }

    uint32_t colourOf(int32_t entry) const
    {
        return uint32_t(colours[0][entry]) | uint32_t(colours[1][entry]) << 8 |
               uint32_t(colours[2][entry]) << 16;
    }

    bool isOrdered(int32_t entry) const
    {
        for (int32_t node = leafBase + entry; node > 1; node /= 2) {
            const int32_t parent = node / 2;
            const int32_t value = component(entry, table.splitChannel[parent]);
            const int32_t position = table.splitValue[parent];
            if ((node & 1) == 0 ? value > position : value < position)
                return false;
        }
        return true;
    }

    int32_t commonAncestor(uint32_t a, uint32_t b) const
    {
        uint32_t leafA = uint32_t(leafBase) + a;
        uint32_t leafB = uint32_t(leafBase) + b;
        while (leafA != leafB) {
            leafA >>= 1;
            leafB >>= 1;
        }
        return int32_t(leafA);
    }

    bool visitedBefore(uint32_t a, uint32_t b, const int32_t query[3]) const
    {
        uint32_t leafA = uint32_t(leafBase) + a;
        uint32_t leafB = uint32_t(leafBase) + b;
        uint32_t sideA = 0;
        while (leafA != leafB) {
            sideA = leafA & 1u;
            leafA >>= 1;
            leafB >>= 1;
        }
        const int32_t ancestor = int32_t(leafA);
        const uint32_t rightFirst =
            query[table.splitChannel[ancestor]] >= table.splitValue[ancestor]
                ? 1u
                : 0u;
        return sideA == rightFirst;
    }

    // The list of the colour's cell, made on first use; none when the cell
    // has too many candidates or no room is left for its list.
    const uint8_t *listOf(int32_t red, int32_t green, int32_t blue)
    {
        const uint32_t region = uint32_t(red >> regionBits) |
                                uint32_t(green >> regionBits) << axisBits |
                                uint32_t(blue >> regionBits) << (2 * axisBits);
        uint32_t block = regions[region];
        if (block == regionUnbuilt) {
            block = newBlock();
            regions[region] = uint16_t(block);
        }
        if (block == regionOverflow)
            return nullptr;
        const uint32_t cell = block * 8 + (uint32_t(red >> cellBits) & 1u) +
                              (uint32_t(green >> cellBits) & 1u) * 2 +
                              (uint32_t(blue >> cellBits) & 1u) * 4;
        uint32_t offset = cells[cell];
        if (offset == unbuilt) {
            // A full pool takes no more lists: such cells are searched.
            offset = poolUsed + 1 + largestList > poolSize
                         ? overflow
                         : build(red, green, blue);
            cells[cell] = Offset(offset);
        }
        return offset == overflow ? nullptr : pool + offset;
    }

    uint32_t newBlock()
    {
        if (blocksUsed == blockCount)
            return regionOverflow;
        for (uint32_t cell = blocksUsed * 8; cell < blocksUsed * 8 + 8; ++cell)
            cells[cell] = unbuilt;
        return blocksUsed++;
    }

    // The list of the cell holding the colour.
    uint32_t build(int32_t red, int32_t green, int32_t blue)
    {
        const int32_t query[3] = {red, green, blue};
        int32_t low[3];
        int32_t high[3];
        for (int c = 0; c < 3; ++c) {
            low[c] = query[c] & ~(cellSide - 1);
            high[c] = low[c] + cellSide - 1;
        }
        // Over all 256 slots, in 16 bits, so that the compiler vectorises
        // it: the padding keeps entry 0 and the slots from 2^depth on far
        // beyond the bound (at least 4096 - 511 against at most 3 * 511),
        // and no sum exceeds 3 * (4096 + 511). For low <= high, the farthest
        // term max(|low - v|, |high - v|) is max(v - low, high - v), and the
        // closest is what lies beyond the nearer end, if anything.
        int16_t nearest[GIF_Format::indexCount];
        int16_t farthest[GIF_Format::indexCount];
        int32_t bound = 1 << 30;
        for (int32_t entry = 0; entry < GIF_Format::indexCount; ++entry) {
            int32_t far = 0;
            int32_t closest = 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t aboveLow = boundColours[c][entry] - low[c];
                const int32_t belowHigh = high[c] - boundColours[c][entry];
                far += greater(aboveLow, belowHigh);
                closest += greater(0, -lesser(aboveLow, belowHigh));
            }
            nearest[entry] = int16_t(closest);
            farthest[entry] = int16_t(far);
            bound = lesser(bound, far);
        }
        // Likeliest witnesses first: the least sum of the bounds. Entries of
        // one colour come next to each other.
        uint64_t near[GIF_Format::indexCount];
        int32_t nearCount = 0;
        for (int32_t entry = 1; entry < leafBase; ++entry)
            if (nearest[entry] <= bound)
                near[nearCount++] =
                    uint64_t(nearest[entry] + farthest[entry]) << 32 |
                    uint64_t(colourOf(entry)) << 8 | uint64_t(entry);
        std::sort(near, near + nearCount);
        int32_t groupStart[GIF_Format::indexCount + 1];
        int32_t groupCount = 0;
        for (int32_t i = 0; i < nearCount; ++i)
            if (i == 0 || (near[i] >> 8) != (near[i - 1] >> 8))
                groupStart[groupCount++] = i;
        groupStart[groupCount] = nearCount;

        uint8_t list[GIF_Format::indexCount];
        int32_t count = 0;
        for (int32_t g = 0; g < groupCount; ++g) {
            const int32_t e = int32_t(near[groupStart[g]] & 0xFFu);
            bool beaten = false;
            for (int32_t h = 0; h < groupCount && !beaten; ++h)
                beaten = h != g &&
                         alwaysCloser(int32_t(near[groupStart[h]] & 0xFFu), e,
                                      low, high);
            if (beaten)
                continue;
            if (count + groupStart[g + 1] - groupStart[g] > largestList)
                return overflow;
            for (int32_t i = groupStart[g]; i < groupStart[g + 1]; ++i)
                list[count++] = uint8_t(near[i] & 0xFFu);
        }
        // When no split at the common ancestor of two listed entries falls
        // inside the cell, every query of the cell takes the same child first
        // there, so the visiting order of the list is the same for all of
        // them: listed in that order, the first entry of least difference
        // is the winner, with no ties to settle.
        bool oneOrder = true;
        for (int32_t i = 0; i < count && oneOrder; ++i)
            for (int32_t j = i + 1; j < count && oneOrder; ++j) {
                const int32_t ancestor = commonAncestor(list[i], list[j]);
                const int32_t c = table.splitChannel[ancestor];
                const int32_t position = table.splitValue[ancestor];
                oneOrder = low[c] >= position || high[c] < position;
            }
        if (oneOrder)
            for (int32_t i = 1; i < count; ++i)
                for (int32_t j = i; j > 0 && visitedBefore(list[j], list[j - 1], low);
                     --j) {
                    const uint8_t entry = list[j];
                    list[j] = list[j - 1];
                    list[j - 1] = entry;
                }
        const int32_t padded = (count + 3) & ~3;
        if (padded > largestList || poolUsed + 1 + uint32_t(padded) > poolSize)
            return overflow;
        const uint32_t offset = poolUsed;
        pool[poolUsed++] = uint8_t(padded | (oneOrder ? inVisitingOrder : 0));
        for (int32_t i = 0; i < padded; ++i)
            pool[poolUsed++] = i < count ? list[i] : 0;
        return offset;
    }

    // Whether d_f(q) < d_e(q) for every q of the cell.
    bool alwaysCloser(int32_t f, int32_t e, const int32_t low[3],
                      const int32_t high[3]) const
    {
        int32_t gap = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t valueE = component(e, c);
            const int32_t valueF = component(f, c);
            gap += lesser(absolute(low[c] - valueE) - absolute(low[c] - valueF),
                          absolute(high[c] - valueE) - absolute(high[c] - valueF));
        }
        return gap >= 1;
    }

    const GIF_ColourTable &table;
    const int32_t leafBase;
    bool allOrdered;
    int32_t colours[3][GIF_Format::indexCount];
    int16_t boundColours[3][GIF_Format::indexCount];
    // The colours again, four 16-bit lanes an entry, for eight-lane lookups.
    alignas(8) int16_t wide[GIF_Format::indexCount][4];
    uint16_t regions[regionCount];
    uint32_t blocksUsed;
    Offset cells[8 * blockCount];
    uint32_t poolUsed;
    uint8_t pool[poolSize];
    // The cell of the last query and its list.
    uint32_t lastCellKey;
    const uint8_t *lastList;
};

#endif
