#include "GIF_ColourTable.h"

#include "base/GIF_Pixel.h"
#include "base/GIF_Simd.h"
#include "palette/GIF_MedianCut.h"
#include "threads/GIF_ThreadPool.h"

#include <cstdlib>
#include <cstring>

namespace {

inline uint32_t channelOf(uint32_t pixel, unsigned shift) { return (pixel >> shift) & 0xFFu; }

const int blockPixels = 64;

// Bit j of `below` / `equal` set when the channel value of pixel j of the
// block is below / equal to the pivot; pixels from `size` on count as
// neither. Sixteen pixels at a time where the instructions are there: their
// values packed into bytes, compared as unsigned bytes (signed after flipping
// the top bit), one mask bit per byte.
inline void flagBlock(const uint8_t *block, int size, unsigned shift, uint32_t pivot,
                      uint64_t &below, uint64_t &equal)
{
    below = 0;
    equal = 0;
    int j = 0;
#if GIF_SIMD_SSE2
    const __m128i count = _mm_cvtsi32_si128(int(shift));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i bias = _mm_set1_epi8(char(0x80));
    const __m128i pivots = _mm_set1_epi8(char(pivot));
    const __m128i biasedPivots = _mm_xor_si128(pivots, bias);
    for (; j + 16 <= size; j += 16) {
        const __m128i *at = reinterpret_cast<const __m128i *>(block + j * 4);
        const __m128i a = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(at), count), low);
        const __m128i b = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(at + 1), count), low);
        const __m128i c = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(at + 2), count), low);
        const __m128i d = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(at + 3), count), low);
        const __m128i values = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        const __m128i lower = _mm_cmplt_epi8(_mm_xor_si128(values, bias), biasedPivots);
        const __m128i same = _mm_cmpeq_epi8(values, pivots);
        below |= uint64_t(uint32_t(_mm_movemask_epi8(lower))) << j;
        equal |= uint64_t(uint32_t(_mm_movemask_epi8(same))) << j;
    }
#endif
    for (; j < size; ++j) {
        const uint32_t value = channelOf(GIF_Pixel::load(block + j * 4), shift);
        below |= uint64_t(value < pivot) << j;
        equal |= uint64_t(value == pivot) << j;
    }
}

#if GIF_SIMD_AVX2
// flagBlock, 32 pixels at a time. The packs work within each half of the
// register, so the pixels' bytes come out in groups of four that one lane
// permutation puts back in order.
GIF_TARGET_AVX2 inline void flagBlockAvx2(const uint8_t *block, int size, unsigned shift,
                                          uint32_t pivot, uint64_t &below, uint64_t &equal)
{
    if (size < blockPixels) {
        flagBlock(block, size, shift, pivot, below, equal);
        return;
    }
    below = 0;
    equal = 0;
    const __m128i count = _mm_cvtsi32_si128(int(shift));
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i bias = _mm256_set1_epi8(char(0x80));
    const __m256i pivots = _mm256_set1_epi8(char(pivot));
    const __m256i biasedPivots = _mm256_xor_si256(pivots, bias);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int j = 0; j < blockPixels; j += 32) {
        const __m256i *at = reinterpret_cast<const __m256i *>(block + j * 4);
        const __m256i a = _mm256_and_si256(_mm256_srl_epi32(_mm256_loadu_si256(at), count), low);
        const __m256i b =
            _mm256_and_si256(_mm256_srl_epi32(_mm256_loadu_si256(at + 1), count), low);
        const __m256i c =
            _mm256_and_si256(_mm256_srl_epi32(_mm256_loadu_si256(at + 2), count), low);
        const __m256i d =
            _mm256_and_si256(_mm256_srl_epi32(_mm256_loadu_si256(at + 3), count), low);
        const __m256i values = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d)), order);
        const __m256i lower = _mm256_cmpgt_epi8(biasedPivots, _mm256_xor_si256(values, bias));
        const __m256i same = _mm256_cmpeq_epi8(values, pivots);
        below |= uint64_t(uint32_t(_mm256_movemask_epi8(lower))) << j;
        equal |= uint64_t(uint32_t(_mm256_movemask_epi8(same))) << j;
    }
}
#endif

// Bit j holds the parity of bits 0 .. j of `bits`.
uint64_t prefixParity(uint64_t bits)
{
    for (int width = 1; width < 64; width *= 2)
        bits ^= bits << width;
    return bits;
}

// The exchanges of one block, in order: each taken pixel with the one at the
// store position, which then moves on.
inline int64_t exchangeTaken(uint8_t *pixels, int64_t base, int64_t storeAt, uint64_t take)
{
    while (take != 0) {
        uint8_t *const moving = pixels + (base + GIF_Simd::lowestBit(take)) * 4;
        uint8_t *const target = pixels + storeAt * 4;
        const uint32_t held = GIF_Pixel::load(target);
        GIF_Pixel::store(target, GIF_Pixel::load(moving));
        GIF_Pixel::store(moving, held);
        ++storeAt;
        take &= take - 1;
    }
    return storeAt;
}

// The pass of partitionByChannel, 64 pixels at a time. Whether step i takes
// its pixel depends only on that pixel's value and on how many equal values
// came before it in the pass, and the exchanges of steps before i touch only
// places up to i - 1. So when a block begins, its pixels are still the ones
// its steps will meet, and all its flags can be computed at once: a value
// equal to the pivot is taken exactly when an odd number of equal values came
// before it, the running parity of the equal flags. Then only the taken
// pixels are exchanged, in order (`exchange`): a step that takes nothing
// exchanges nothing, so skipping it changes no pixel's place. While the store
// position has not fallen behind the block, the taken pixels at its start
// would each be exchanged with themselves and are passed over. No branch
// depends on the flag of a single pixel, which for pixels on one channel is
// nearly random.
template <void (*flag)(const uint8_t *, int, unsigned, uint32_t, uint64_t &, uint64_t &),
          int64_t (*exchange)(uint8_t *, int64_t, int64_t, uint64_t)>
inline int64_t partitionWith(uint8_t *pixels, int64_t left, int64_t right, unsigned shift,
                             int64_t pivotIndex)
{
    uint8_t *const last = pixels + (right - 1) * 4;
    const uint32_t pivotPixel = GIF_Pixel::load(pixels + pivotIndex * 4);
    const uint32_t pivot = channelOf(pivotPixel, shift);
    GIF_Pixel::store(pixels + pivotIndex * 4, GIF_Pixel::load(last));
    GIF_Pixel::store(last, pivotPixel);

    int64_t storeAt = left;
    uint64_t oddBefore = 0;
    for (int64_t base = left; base < right - 1; base += blockPixels) {
        const int64_t remaining = right - 1 - base;
        const int size = remaining < blockPixels ? int(remaining) : blockPixels;
        uint64_t belowMask;
        uint64_t equalMask;
        flag(pixels + base * 4, size, shift, pivot, belowMask, equalMask);
        const uint64_t parity = prefixParity(equalMask);
        uint64_t take = belowMask | (equalMask & ((parity ^ equalMask) ^ oddBefore));
        oddBefore ^= uint64_t(0) - (parity >> 63);
        if (storeAt == base) {
            const int settled = ~take == 0 ? blockPixels : GIF_Simd::lowestBit(~take);
            storeAt += settled;
            take = settled == blockPixels ? 0 : take >> settled << settled;
        }
        storeAt = size == blockPixels && base - storeAt >= blockPixels
                      ? exchange(pixels, base, storeAt, take)
                      : exchangeTaken(pixels, base, storeAt, take);
    }
    const uint32_t settled = GIF_Pixel::load(pixels + storeAt * 4);
    GIF_Pixel::store(pixels + storeAt * 4, GIF_Pixel::load(last));
    GIF_Pixel::store(last, settled);
    return storeAt;
}

#if GIF_SIMD_AVX2
// For each mask of eight taken flags: the lanes of the taken pixels in order
// (`gather`), for each taken lane the number of taken lanes before it
// (`spread`), and how many are taken.
struct TakenLanes {
    uint8_t gather[256][8];
    uint8_t spread[256][8];
    uint8_t count[256];
};

constexpr TakenLanes takenLanesTable()
{
    TakenLanes lanes{};
    for (int mask = 0; mask < 256; ++mask) {
        int taken = 0;
        for (int lane = 0; lane < 8; ++lane)
            if ((mask >> lane) & 1) {
                lanes.gather[mask][taken] = uint8_t(lane);
                lanes.spread[mask][lane] = uint8_t(taken);
                ++taken;
            }
        lanes.count[mask] = uint8_t(taken);
    }
    return lanes;
}

constexpr TakenLanes takenLanes = takenLanesTable();

// exchangeTaken for a whole block whose store position lies at least a block
// behind it, so that none of the places the exchanges write to the front is
// in the block: the k taken pixels, in order, go to the k places from the
// store position, and the pixels there, in order, to the places of the taken
// ones. Eight pixels at a time, gathered and spread by lane permutations.
GIF_TARGET_AVX2 inline int64_t exchangeBlockAvx2(uint8_t *pixels, int64_t base, int64_t storeAt,
                                                 uint64_t take)
{
    uint32_t taken[blockPixels + 8];
    uint8_t *const block = pixels + base * 4;
    const uint8_t *const front = pixels + storeAt * 4;
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    int moved = 0;
    for (int group = 0; group < blockPixels; group += 8) {
        const unsigned mask = unsigned(take >> group) & 0xFFu;
        __m256i *const at = reinterpret_cast<__m256i *>(block + group * 4);
        const __m256i held = _mm256_loadu_si256(at);
        const __m256i gather = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(takenLanes.gather[mask])));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(taken + moved),
                            _mm256_permutevar8x32_epi32(held, gather));
        const __m256i spread = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(takenLanes.spread[mask])));
        const __m256i incoming = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(front + moved * 4)), spread);
        const __m256i chosen =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(mask)), laneBits), laneBits);
        _mm256_storeu_si256(at, _mm256_blendv_epi8(held, incoming, chosen));
        moved += takenLanes.count[mask];
    }
    std::memcpy(pixels + storeAt * 4, taken, size_t(moved) * 4);
    return storeAt + moved;
}

GIF_TARGET_AVX2 __attribute__((flatten)) int64_t
partitionRangeAvx2(uint8_t *pixels, int64_t left, int64_t right, unsigned shift, int64_t pivotIndex)
{
    return partitionWith<flagBlockAvx2, exchangeBlockAvx2>(pixels, left, right, shift, pivotIndex);
}
#endif

int64_t partitionRange(uint8_t *pixels, int64_t left, int64_t right, unsigned shift,
                       int64_t pivotIndex)
{
#if GIF_SIMD_AVX2
    if (GIF_Simd::hasAvx2())
        return partitionRangeAvx2(pixels, left, right, shift, pivotIndex);
#endif
    return partitionWith<flagBlock, exchangeTaken>(pixels, left, right, shift, pivotIndex);
}

struct ChannelBounds {
    uint8_t low[3];
    uint8_t high[3];
};

#if GIF_SIMD_AVX2
// The first part of boundsOf's main loop, 64 bytes at a time: the minima and
// maxima of the lanes of `bytes` bytes from `pixels` rounded down to 64,
// folded into 16 lanes; returns how many bytes that is.
GIF_TARGET_AVX2 int64_t laneBoundsAvx2(const uint8_t *pixels, int64_t bytes, __m128i &low,
                                       __m128i &high)
{
    __m256i lowFront = _mm256_set1_epi8(char(0xFF));
    __m256i lowBack = lowFront;
    __m256i highFront = _mm256_setzero_si256();
    __m256i highBack = highFront;
    int64_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels + i));
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels + i + 32));
        lowFront = _mm256_min_epu8(lowFront, front);
        lowBack = _mm256_min_epu8(lowBack, back);
        highFront = _mm256_max_epu8(highFront, front);
        highBack = _mm256_max_epu8(highBack, back);
    }
    lowFront = _mm256_min_epu8(lowFront, lowBack);
    highFront = _mm256_max_epu8(highFront, highBack);
    low = _mm_min_epu8(_mm256_castsi256_si128(lowFront), _mm256_extracti128_si256(lowFront, 1));
    high = _mm_max_epu8(_mm256_castsi256_si128(highFront), _mm256_extracti128_si256(highFront, 1));
    return i;
}
#endif

// Minimum and maximum of each channel. The main loop works on 16 bytes (four
// pixels) at a time with one lane per byte: as unsigned byte minima and
// maxima of two vectors at a time where the instructions are there, two of
// 32 bytes where AVX2 is (the compilers' own vectorising of the plain loop
// shuffles its bytes apart), otherwise in plain lanes.
ChannelBounds boundsOf(const uint8_t *pixels, int64_t count)
{
    uint8_t low[16];
    uint8_t high[16];
    std::memset(low, 0xFF, sizeof low);
    std::memset(high, 0, sizeof high);
    const int64_t bytes = count * 4;
    int64_t i = 0;
#if GIF_SIMD_SSE2
    __m128i lowFront = _mm_set1_epi8(char(0xFF));
    __m128i highFront = _mm_setzero_si128();
#if GIF_SIMD_AVX2
    if (GIF_Simd::hasAvx2())
        i = laneBoundsAvx2(pixels, bytes, lowFront, highFront);
#endif
    __m128i lowBack = _mm_set1_epi8(char(0xFF));
    __m128i highBack = _mm_setzero_si128();
    for (; i + 32 <= bytes; i += 32) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i + 16));
        lowFront = _mm_min_epu8(lowFront, front);
        lowBack = _mm_min_epu8(lowBack, back);
        highFront = _mm_max_epu8(highFront, front);
        highBack = _mm_max_epu8(highBack, back);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm_min_epu8(lowFront, lowBack));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(high), _mm_max_epu8(highFront, highBack));
#endif
    for (; i + 16 <= bytes; i += 16)
        for (int lane = 0; lane < 16; ++lane) {
            const uint8_t value = pixels[i + lane];
            low[lane] = value < low[lane] ? value : low[lane];
            high[lane] = value > high[lane] ? value : high[lane];
        }
    for (; i < bytes; i += 4)
        for (int lane = 0; lane < 4; ++lane) {
            const uint8_t value = pixels[i + lane];
            low[lane] = value < low[lane] ? value : low[lane];
            high[lane] = value > high[lane] ? value : high[lane];
        }
    ChannelBounds bounds;
    for (int c = 0; c < 3; ++c) {
        uint8_t lowest = 0xFF;
        uint8_t highest = 0;
        for (int lane = c; lane < 16; lane += 4) {
            lowest = low[lane] < lowest ? low[lane] : lowest;
            highest = high[lane] > highest ? high[lane] : highest;
        }
        bounds.low[c] = lowest;
        bounds.high[c] = highest;
    }
    return bounds;
}

void setEntryColour(const uint8_t *pixels, int64_t count, int32_t entry, bool forDiffusion,
                    GIF_ColourTable &table)
{
    const int32_t lastEntry = (1 << table.depth) - 1;
    uint8_t colour[3];
    if (forDiffusion && entry == 1) {
        const ChannelBounds bounds = boundsOf(pixels, count);
        std::memcpy(colour, bounds.low, 3);
    } else if (forDiffusion && entry == lastEntry) {
        const ChannelBounds bounds = boundsOf(pixels, count);
        std::memcpy(colour, bounds.high, 3);
    } else {
        uint64_t sum[3] = {0, 0, 0};
        for (int64_t i = 0; i < count; ++i) {
            sum[0] += pixels[i * 4];
            sum[1] += pixels[i * 4 + 1];
            sum[2] += pixels[i * 4 + 2];
        }
        const uint64_t divisor = uint64_t(count);
        for (int c = 0; c < 3; ++c)
            colour[c] = uint8_t((sum[c] + divisor / 2) / divisor);
    }
    table.red[entry] = colour[0];
    table.green[entry] = colour[1];
    table.blue[entry] = colour[2];
}

int chooseChannel(const ChannelBounds &bounds)
{
    const int red = bounds.high[0] - bounds.low[0];
    const int green = bounds.high[1] - bounds.low[1];
    const int blue = bounds.high[2] - bounds.low[2];
    if (red > blue && red > green)
        return 0;
    if (blue > green)
        return 2;
    return 1;
}

// Steps 1 to 5 of a split: the node's channel and value, the pixels
// ordered around the returned left count.
int64_t splitNode(uint8_t *pixels, int64_t count, int32_t first, int32_t last, int32_t split,
                  int32_t node, GIF_ColourTable &table)
{
    const int channel = chooseChannel(boundsOf(pixels, count));
    const int64_t leftCount = count * int64_t(split - first) / int64_t(last - first);
    selectMedian(pixels, 0, count, channel, leftCount);
    table.splitChannel[node] = uint8_t(channel);
    table.splitValue[node] = pixels[leftCount * 4 + channel];
    return leftCount;
}

// Below this many pixels a half is cut where it is: handing it over costs
// more than it saves.
const int64_t smallestForkedShare = 1 << 15;

struct ForkedSplit {
    GIF_ThreadPool *pool;
    int levels;
    uint8_t *pixels;
    int64_t count;
    int32_t first;
    int32_t last;
    int32_t split;
    int32_t step;
    int32_t node;
    bool forDiffusion;
    GIF_ColourTable *table;
};

// splitColourRange with the right half of each split on the pool, down to
// `levels` levels: the halves touch disjoint pixels, entries and nodes.
void splitForked(void *argument)
{
    const ForkedSplit &s = *static_cast<const ForkedSplit *>(argument);
    if (s.levels <= 0 || s.count < smallestForkedShare || s.last - s.first < 2) {
        splitColourRange(s.pixels, s.count, s.first, s.last, s.split, s.step, s.node,
                         s.forDiffusion, *s.table);
        return;
    }
    const int64_t leftCount =
        splitNode(s.pixels, s.count, s.first, s.last, s.split, s.node, *s.table);
    ForkedSplit right = {s.pool,
                         s.levels - 1,
                         s.pixels + leftCount * 4,
                         s.count - leftCount,
                         s.split,
                         s.last,
                         s.split + s.step,
                         s.step / 2,
                         2 * s.node + 1,
                         s.forDiffusion,
                         s.table};
    ForkedSplit left = {s.pool,     s.levels - 1,   s.pixels,         leftCount,
                        s.first,    s.split,        s.split - s.step, s.step / 2,
                        2 * s.node, s.forDiffusion, s.table};
    GIF_TaskGroup group(s.pool);
    group.run(splitForked, &right);
    splitForked(&left);
    group.wait();
}

// The copy in ranges of the frame, one task each: first every range counts
// its changed pixels, then each copies them from where the ranges before it
// end, so the changed pixels are packed in order as in one pass. A range
// stops storing at its last changed pixel, so it never writes into the next
// range's place.
struct CopyRange {
    const uint8_t *previous;
    int32_t tolerance;
    const uint8_t *frame;
    uint8_t *copy;
    int64_t begin;
    int64_t end;
    int64_t kept;
    int64_t at;
};

void countChanged(void *argument)
{
    CopyRange &r = *static_cast<CopyRange *>(argument);
    if (r.previous == nullptr) {
        r.kept = r.end - r.begin;
        return;
    }
    int64_t kept = 0;
    for (int64_t i = r.begin; i < r.end; ++i)
        kept += !GIF_Pixel::nearColour(GIF_Pixel::load(r.frame + i * 4),
                                       GIF_Pixel::load(r.previous + i * 4), r.tolerance);
    r.kept = kept;
}

void copyChanged(void *argument)
{
    const CopyRange &r = *static_cast<const CopyRange *>(argument);
    if (r.previous == nullptr) {
        std::memcpy(r.copy + r.at * 4, r.frame + r.begin * 4, size_t(r.end - r.begin) * 4);
        return;
    }
    int64_t kept = 0;
    for (int64_t i = r.begin; i < r.end && kept < r.kept; ++i) {
        const uint32_t pixel = GIF_Pixel::load(r.frame + i * 4);
        GIF_Pixel::store(r.copy + (r.at + kept) * 4, pixel);
        kept += !GIF_Pixel::nearColour(pixel, GIF_Pixel::load(r.previous + i * 4), r.tolerance);
    }
}

const int largestCopyRanges = 64;

int64_t copyChangedOn(GIF_ThreadPool &pool, const uint8_t *previous, int32_t tolerance,
                      const uint8_t *frame, uint8_t *copy, int64_t count)
{
    const int64_t threads = pool.workerCount();
    int64_t parts = threads < largestCopyRanges ? threads : largestCopyRanges;
    if (parts > count / smallestForkedShare + 1)
        parts = count / smallestForkedShare + 1;
    CopyRange ranges[largestCopyRanges];
    for (int64_t i = 0; i < parts; ++i)
        ranges[i] = {previous, tolerance, frame, copy, count * i / parts, count * (i + 1) / parts,
                     0,        0};
    {
        GIF_TaskGroup counting(&pool);
        for (int64_t i = 0; i < parts; ++i)
            counting.run(countChanged, &ranges[i]);
    }
    int64_t kept = 0;
    for (int64_t i = 0; i < parts; ++i) {
        ranges[i].at = kept;
        kept += ranges[i].kept;
    }
    GIF_TaskGroup copying(&pool);
    for (int64_t i = 0; i < parts; ++i)
        copying.run(copyChanged, &ranges[i]);
    return kept;
}

}  // namespace

bool buildColourTable(const uint8_t *previous, const uint8_t *frame, int32_t width, int32_t height,
                      int32_t depth, bool forDiffusion, GIF_ColourTable &table)
{
    const int64_t count = width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
    uint8_t *copy = nullptr;
    if (count > 0) {
        copy = static_cast<uint8_t *>(std::malloc(size_t(count) * 4));
        if (copy == nullptr) {
            std::memset(&table, 0, sizeof table);
            table.depth = depth;
            return false;
        }
    }
    buildColourTableOn(nullptr, 0, copy, previous, 0, frame, width, height, depth, forDiffusion,
                       table);
    std::free(copy);
    return true;
}

void buildColourTableOn(GIF_ThreadPool *pool, int forkLevels, uint8_t *scratch,
                        const uint8_t *previous, int32_t tolerance, const uint8_t *frame,
                        int32_t width, int32_t height, int32_t depth, bool forDiffusion,
                        GIF_ColourTable &table)
{
    const int64_t count = width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
    int64_t kept = count;
    if (count > 0) {
        if (pool != nullptr)
            kept = copyChangedOn(*pool, previous, tolerance, frame, scratch, count);
        else if (previous != nullptr)
            kept = copyChangedPixels(previous, frame, scratch, count, tolerance);
        else
            std::memcpy(scratch, frame, size_t(count) * 4);
    }
    buildColourTableOfCopy(pool, forkLevels, scratch, kept, depth, forDiffusion, table);
}

void buildColourTableOfCopy(GIF_ThreadPool *pool, int forkLevels, uint8_t *pixels, int64_t count,
                            int32_t depth, bool forDiffusion, GIF_ColourTable &table)
{
    std::memset(&table, 0, sizeof table);
    table.depth = depth;
    const int32_t entries = 1 << depth;
    if (count > 0) {
        ForkedSplit root = {pool,        pool != nullptr ? forkLevels : 0,
                            pixels,      count,
                            1,           entries,
                            entries / 2, entries / 4,
                            1,           forDiffusion,
                            &table};
        splitForked(&root);
    }
    table.splitChannel[entries / 2] = 0;
    table.splitValue[entries / 2] = 0;
    table.red[0] = table.green[0] = table.blue[0] = 0;
}

// Each frame pixel is read once and only the changed ones are written. Byte 3
// of the copy is never read, so it may hold the frame's alpha.
int64_t copyChangedPixels(const uint8_t *previous, const uint8_t *frame, uint8_t *copy,
                          int64_t count, int32_t tolerance)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = GIF_Pixel::load(frame + i * 4);
        GIF_Pixel::store(copy + kept * 4, pixel);
        kept += !GIF_Pixel::nearColour(pixel, GIF_Pixel::load(previous + i * 4), tolerance);
    }
    return kept;
}

void splitColourRange(uint8_t *pixels, int64_t count, int32_t first, int32_t last, int32_t split,
                      int32_t step, int32_t node, bool forDiffusion, GIF_ColourTable &table)
{
    if (last <= first || count == 0)
        return;
    if (last == first + 1) {
        setEntryColour(pixels, count, first, forDiffusion, table);
        return;
    }
    const int64_t leftCount = splitNode(pixels, count, first, last, split, node, table);
    splitColourRange(pixels, leftCount, first, split, split - step, step / 2, 2 * node,
                     forDiffusion, table);
    splitColourRange(pixels + leftCount * 4, count - leftCount, split, last, split + step, step / 2,
                     2 * node + 1, forDiffusion, table);
}

void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel, int64_t needed)
{
    const unsigned shift = unsigned(channel) * 8;
    while (left < right - 1) {
        const int64_t pivotIndex = left + (right - left) / 2;
        const int64_t p = partitionRange(pixels, left, right, shift, pivotIndex);
        if (p == needed)
            return;
        if (p > needed)
            right = p;
        else
            left = p + 1;
    }
}

int64_t partitionByChannel(uint8_t *pixels, int64_t left, int64_t right, int channel,
                           int64_t pivotIndex)
{
    return partitionRange(pixels, left, right, unsigned(channel) * 8, pivotIndex);
}
