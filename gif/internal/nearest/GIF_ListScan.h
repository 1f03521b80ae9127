#pragma once

#include "GIF_ColourTable.h"
#include "base/GIF_Simd.h"
#include "format/GIF_Format.h"
#include "nearest/GIF_TreeOrder.h"

#include <cstdint>

// The search's result among the entries of one candidate list: the first
// entry of least difference in the search's visiting order. The scans differ
// only in how many differences they take at once; every scan gives every
// query the same entry, and all that the compiler has are built, so that the
// tests hold them against each other.
//
// NEARESTGRID.md, steps V and S.
//
// A list is a count byte, the number of slots that follow (a multiple of
// four, below 128) with the flag `inVisitingOrder`, then the entries, padded
// with entry 0.
namespace GIF_ListScan {

const uint8_t inVisitingOrder = 0x80;
const int32_t slotMask = 0x7F;

// The table's colours, four 16-bit lanes an entry. Entry 0 holds a colour
// farther from every query up to 511 than any entry, so padding never wins:
// its differences (at least 3 * (4096 - 511)) stay far above every entry's
// (at most 3 * 511) and below farAway.
// NEARESTGRID.md, step P.
struct Lanes {
    explicit Lanes(const GIF_ColourTable &table)
    {
        const uint8_t *channels[3] = {table.red, table.green, table.blue};
        for (int32_t entry = 0; entry < GIF_Format::indexCount; ++entry) {
            for (int c = 0; c < 3; ++c)
                colours[entry][c] = entry == 0 ? padding : int16_t(channels[c][entry]);
            colours[entry][3] = 0;
        }
    }

    static const int16_t padding = 1 << 12;
    static const int16_t farAway = 0x7FFF;
    alignas(8) int16_t colours[GIF_Format::indexCount][4];
};
static_assert(3 * Lanes::padding < Lanes::farAway, "padding differences fit 16 bits");

inline int32_t differenceTo(const Lanes &lanes, uint32_t entry, const int32_t query[3])
{
    int32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t term = query[c] - lanes.colours[entry][c];
        sum += term < 0 ? -term : term;
    }
    return sum;
}

// One difference at a time. Keys hold the difference above the slot, so the
// least key is the first slot of least difference.
inline uint32_t scanScalar(const GIF_ColourTable &table, const Lanes &lanes, const uint8_t *list,
                           const int32_t query[3])
{
    const int slotBits = 7;
    const int32_t count = list[0] & slotMask;
    const uint8_t *entries = list + 1;
    int32_t first = 1 << 30;
    int32_t second = 1 << 30;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t key = differenceTo(lanes, entries[j], query) << slotBits | j;
        second = second < key ? second : (first > key ? first : key);
        first = first < key ? first : key;
    }
    uint32_t winner = entries[first & slotMask];
    if ((list[0] & inVisitingOrder) != 0 || second >> slotBits != first >> slotBits)
        return winner;
    const int32_t least = first >> slotBits;
    for (int32_t j = (first & slotMask) + 1; j < count; ++j)
        if (differenceTo(lanes, entries[j], query) == least &&
            GIF_TreeOrder::visitedBefore(table, entries[j], winner, query))
            winner = entries[j];
    return winner;
}

#if GIF_SIMD_SSE2
namespace Sse2 {

// Per channel sums |colour - query| of two entries: red + green and blue of
// each in 32-bit lanes.
inline __m128i channelSums(const Lanes &lanes, const uint8_t *entries, __m128i query)
{
    const __m128i pair = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lanes.colours[entries[0]])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lanes.colours[entries[1]])));
    const __m128i signedTerms = _mm_sub_epi16(pair, query);
    const __m128i terms =
        _mm_max_epi16(signedTerms, _mm_sub_epi16(_mm_setzero_si128(), signedTerms));
    return _mm_madd_epi16(terms, _mm_set1_epi16(1));
}

// The differences of four entries in 32-bit lanes.
inline __m128i quadDifferences(const Lanes &lanes, const uint8_t *entries, __m128i query)
{
    return _mm_madd_epi16(
        _mm_packs_epi32(channelSums(lanes, entries, query), channelSums(lanes, entries + 2, query)),
        _mm_set1_epi16(1));
}

// The differences of the next eight entries of a list, of which `remaining`
// (a multiple of four) are left, in 16-bit lanes; lanes past the list hold
// farAway.
inline __m128i differencesOf(const Lanes &lanes, const uint8_t *entries, int32_t remaining,
                             __m128i query)
{
    const __m128i low = quadDifferences(lanes, entries, query);
    const __m128i high =
        remaining > 4 ? quadDifferences(lanes, entries + 4, query) : _mm_set1_epi32(Lanes::farAway);
    return _mm_packs_epi32(low, high);
}

inline __m128i loadDifferences(const int16_t *differences)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(differences));
}

// Two mask bits per lane.
inline uint32_t matchesOf(__m128i differences, __m128i least)
{
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(differences, least)));
}

// The entry the search meets first among the slots whose difference is
// `least` (in every lane): `head` holds the first eight differences and
// `differences` all of them from slot 8 on, when the list has more. Lists
// in visiting order take the first slot; others ask the tree's order.
inline uint32_t firstOfLeast(const GIF_ColourTable &table, const uint8_t *list,
                             const int32_t query[3], __m128i head, __m128i least,
                             const int16_t *differences)
{
    const int32_t count = list[0] & slotMask;
    const uint8_t *entries = list + 1;
    int32_t base = 0;
    uint32_t matches = matchesOf(head, least);
    while (matches == 0) {
        base += 8;
        matches = matchesOf(loadDifferences(differences + base), least);
    }
    uint32_t winner = entries[base + GIF_Simd::lowestBit(matches) / 2];
    if ((list[0] & inVisitingOrder) != 0)
        return winner;
    matches &= matches - 1;
    matches &= matches - 1;
    for (;;) {
        for (; matches != 0; matches &= matches - 1, matches &= matches - 1) {
            const uint32_t entry = entries[base + GIF_Simd::lowestBit(matches) / 2];
            if (GIF_TreeOrder::visitedBefore(table, entry, winner, query))
                winner = entry;
        }
        base += 8;
        if (base >= count)
            break;
        matches = matchesOf(loadDifferences(differences + base), least);
    }
    return winner;
}

}  // namespace Sse2

// Eight differences per step in 16-bit lanes: the least of all, then the
// lanes that reach it in slot order.
inline uint32_t scanSse2(const GIF_ColourTable &table, const Lanes &lanes, const uint8_t *list,
                         const int32_t query[3])
{
    using namespace Sse2;
    const int32_t count = list[0] & slotMask;
    const uint8_t *entries = list + 1;
    const __m128i lanesOfQuery =
        _mm_set_epi16(0, int16_t(query[2]), int16_t(query[1]), int16_t(query[0]), 0,
                      int16_t(query[2]), int16_t(query[1]), int16_t(query[0]));
    alignas(16) int16_t differences[slotMask + 1];
    const __m128i head = differencesOf(lanes, entries, count, lanesOfQuery);
    __m128i least = head;
    if (count > 8) {
        _mm_store_si128(reinterpret_cast<__m128i *>(differences), head);
        for (int32_t j = 8; j < count; j += 8) {
            const __m128i group = differencesOf(lanes, entries + j, count - j, lanesOfQuery);
            _mm_store_si128(reinterpret_cast<__m128i *>(differences + j), group);
            least = _mm_min_epi16(least, group);
        }
    }
    least = _mm_min_epi16(least, _mm_shuffle_epi32(least, 0x4E));
    least = _mm_min_epi16(least, _mm_shuffle_epi32(least, 0xB1));
    least =
        _mm_min_epi16(least, _mm_or_si128(_mm_slli_epi32(least, 16), _mm_srli_epi32(least, 16)));
    return firstOfLeast(table, list, query, head, least, differences);
}
#endif

#if GIF_SIMD_AVX2
namespace Avx2 {

inline __m128i pairOf(const Lanes &lanes, uint8_t first, uint8_t second)
{
    return _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lanes.colours[first])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lanes.colours[second])));
}

// Per channel sums |colour - query| of four entries, two from each half:
// red + green and blue of each in 32-bit lanes.
GIF_TARGET_AVX2 inline __m256i channelSums(__m128i low, __m128i high, __m256i query)
{
    const __m256i four = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    return _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(four, query)), _mm256_set1_epi16(1));
}

// The differences of the four entries at `low` and the four at `high` in
// 16-bit lanes, in that order: packing within each half puts the sums of
// the first four in the lower one when one vector holds entries 0, 1 beside
// 4, 5 and the other 2, 3 beside 6, 7.
GIF_TARGET_AVX2 inline __m128i octDifferences(const Lanes &lanes, const uint8_t *low,
                                              const uint8_t *high, __m256i query)
{
    const __m256i front =
        channelSums(pairOf(lanes, low[0], low[1]), pairOf(lanes, high[0], high[1]), query);
    const __m256i back =
        channelSums(pairOf(lanes, low[2], low[3]), pairOf(lanes, high[2], high[3]), query);
    const __m256i eight = _mm256_madd_epi16(_mm256_packs_epi32(front, back), _mm256_set1_epi16(1));
    return _mm_packs_epi32(_mm256_castsi256_si128(eight), _mm256_extracti128_si256(eight, 1));
}

// The differences of the next eight entries of a list, of which `remaining`
// (a multiple of four) are left, with farAway past the list. Without a
// branch on the length: a last group of four takes itself again as the
// upper four, whose lanes are then set to farAway.
GIF_TARGET_AVX2 inline __m128i differencesOf(const Lanes &lanes, const uint8_t *entries,
                                             int32_t remaining, __m256i query)
{
    // 8 from eight slots on, 0 for four, by arithmetic: compilers turn the
    // comparison into a branch, which goes either way from query to query.
    const int32_t upper = ((7 - remaining) >> 31) & 8;
    const __m128i differences = octDifferences(lanes, entries, entries + upper / 2, query);
    const __m128i past = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                         _mm_set1_epi16(int16_t(remaining - 1)));
    return _mm_blendv_epi8(differences, _mm_set1_epi16(Lanes::farAway), past);
}

inline __m128i lanesOf(uint32_t difference)
{
    return _mm_set1_epi16(int16_t(difference & 0xFFFFu));
}

// Lists of more than eight slots, a few in a hundred: eight differences per
// step, as scanSse2 takes them, kept out of the short lists' way.
GIF_TARGET_AVX2 __attribute__((noinline)) inline uint32_t
scanLong(const GIF_ColourTable &table, const uint8_t *list, const int32_t query[3], __m128i head,
         __m128i least, const int16_t *differences)
{
    const __m128i leastLanes = lanesOf(uint32_t(_mm_cvtsi128_si32(_mm_minpos_epu16(least))));
    return Sse2::firstOfLeast(table, list, query, head, leastLanes, differences);
}

}  // namespace Avx2

// Eight differences per step in 16-bit lanes. Nearly every list has four or
// eight slots: one step, whose least difference and first lane of it come
// from one instruction, and whose only branch of note is whether another
// lane ties with it, which few queries meet. The branches of the narrower
// scans on the length and on the visiting order flag go either way from one
// query to the next, and their mispredictions cost about as much as the
// differences.
GIF_TARGET_AVX2 inline uint32_t scanAvx2(const GIF_ColourTable &table, const Lanes &lanes,
                                         const uint8_t *list, const int32_t query[3])
{
    using namespace Avx2;
    const int32_t count = list[0] & slotMask;
    const uint8_t *entries = list + 1;
    const __m256i lanesOfQuery =
        _mm256_set1_epi64x(int64_t(query[0]) | int64_t(query[1]) << 16 | int64_t(query[2]) << 32);
    const __m128i head = differencesOf(lanes, entries, count, lanesOfQuery);
    if (count > 8) {
        alignas(16) int16_t differences[slotMask + 1];
        __m128i least = head;
        _mm_store_si128(reinterpret_cast<__m128i *>(differences), head);
        for (int32_t j = 8; j < count; j += 8) {
            const __m128i group = differencesOf(lanes, entries + j, count - j, lanesOfQuery);
            _mm_store_si128(reinterpret_cast<__m128i *>(differences + j), group);
            least = _mm_min_epu16(least, group);
        }
        return scanLong(table, list, query, head, least, differences);
    }
    const uint32_t found = uint32_t(_mm_cvtsi128_si32(_mm_minpos_epu16(head)));
    const uint32_t slot = found >> 16;
    uint32_t winner = entries[slot];
    // One test for both ways out: lists in visiting order clear the ties.
    const uint32_t ordered = uint32_t(list[0] & inVisitingOrder) != 0 ? 0u : ~0u;
    uint32_t ties = Sse2::matchesOf(head, lanesOf(found)) & ~(3u << (2 * slot)) & ordered;
    if (ties == 0)
        return winner;
    for (; ties != 0; ties &= ties - 1, ties &= ties - 1) {
        const uint32_t entry = entries[GIF_Simd::lowestBit(ties) / 2];
        if (GIF_TreeOrder::visitedBefore(table, entry, winner, query))
            winner = entry;
    }
    return winner;
}
#endif

// What every scan is.
typedef uint32_t (*Scan)(const GIF_ColourTable &table, const Lanes &lanes, const uint8_t *list,
                         const int32_t query[3]);

// The widest scan the build has; mappings that find AVX2 at run time take
// scanAvx2 instead.
inline uint32_t scan(const GIF_ColourTable &table, const Lanes &lanes, const uint8_t *list,
                     const int32_t query[3])
{
#if GIF_SIMD_SSE2
    return scanSse2(table, lanes, list, query);
#else
    return scanScalar(table, lanes, list, query);
#endif
}

}  // namespace GIF_ListScan
