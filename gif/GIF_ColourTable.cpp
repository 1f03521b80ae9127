#include "GIF_ColourTable.h"

#include "internal/GIF_MedianCut.h"
#include "internal/GIF_ParallelStages.h"
#include "internal/GIF_Pixel.h"
#include "internal/GIF_Simd.h"
#include "internal/GIF_ThreadPool.h"

#include <cstdlib>
#include <cstring>

namespace
{

inline uint32_t channelOf(uint32_t pixel, unsigned shift)
{
    return (pixel >> shift) & 0xFFu;
}

const int blockPixels = 64;

// Bit j of `below` / `equal` set when the channel value of pixel j of the
// block is below / equal to the pivot; pixels from `size` on count as
// neither. Sixteen pixels at a time where the instructions are there: their
// values packed into bytes, compared as unsigned bytes (signed after flipping
// the top bit), one mask bit per byte.
void flagBlock(const uint8_t *block, int size, unsigned shift, uint32_t pivot,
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

// Bit j holds the parity of bits 0 .. j of `bits`.
uint64_t prefixParity(uint64_t bits)
{
    for (int width = 1; width < 64; width *= 2)
        bits ^= bits << width;
    return bits;
}

// The pass of partitionByChannel, 64 pixels at a time. Whether step i takes
// its pixel depends only on that pixel's value and on how many equal values
// came before it in the pass, and the exchanges of steps before i touch only
// places up to i - 1. So when a block begins, its pixels are still the ones
// its steps will meet, and all its flags can be computed at once: a value
// equal to the pivot is taken exactly when an odd number of equal values came
// before it, the running parity of the equal flags. Then only the taken
// pixels are exchanged, in order: a step that takes nothing exchanges
// nothing, so skipping it changes no pixel's place. While the store position
// has not fallen behind the block, the taken pixels at its start would each
// be exchanged with themselves and are passed over. No branch depends on the
// flag of a single pixel, which for pixels on one channel is nearly random.
int64_t partitionRange(uint8_t *pixels, int64_t left, int64_t right,
                       unsigned shift, int64_t pivotIndex)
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
        flagBlock(pixels + base * 4, size, shift, pivot, belowMask, equalMask);
        const uint64_t parity = prefixParity(equalMask);
        uint64_t take = belowMask |
                        (equalMask & ((parity ^ equalMask) ^ oddBefore));
        oddBefore ^= uint64_t(0) - (parity >> 63);
        if (storeAt == base) {
            const int settled = ~take == 0 ? blockPixels : GIF_Simd::lowestBit(~take);
            storeAt += settled;
            take = settled == blockPixels ? 0 : take >> settled << settled;
        }
        while (take != 0) {
            uint8_t *const moving = pixels + (base + GIF_Simd::lowestBit(take)) * 4;
            uint8_t *const target = pixels + storeAt * 4;
            const uint32_t held = GIF_Pixel::load(target);
            GIF_Pixel::store(target, GIF_Pixel::load(moving));
            GIF_Pixel::store(moving, held);
            ++storeAt;
            take &= take - 1;
        }
    }
    const uint32_t settled = GIF_Pixel::load(pixels + storeAt * 4);
    GIF_Pixel::store(pixels + storeAt * 4, GIF_Pixel::load(last));
    GIF_Pixel::store(last, settled);
    return storeAt;
}

struct ChannelBounds
{
    uint8_t low[3];
    uint8_t high[3];
};

// Minimum and maximum of each channel. The main loop works on 16 bytes (four
// pixels) at a time with one lane per byte: as unsigned byte minima and
// maxima of two vectors at a time where the instructions are there (the
// compilers' own vectorising of the plain loop shuffles its bytes apart),
// otherwise in plain lanes.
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
    __m128i lowBack = lowFront;
    __m128i highFront = _mm_setzero_si128();
    __m128i highBack = highFront;
    for (; i + 32 <= bytes; i += 32) {
        const __m128i front =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        const __m128i back =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i + 16));
        lowFront = _mm_min_epu8(lowFront, front);
        lowBack = _mm_min_epu8(lowBack, back);
        highFront = _mm_max_epu8(highFront, front);
        highBack = _mm_max_epu8(highBack, back);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(low),
                     _mm_min_epu8(lowFront, lowBack));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(high),
                     _mm_max_epu8(highFront, highBack));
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

void setEntryColour(const uint8_t *pixels, int64_t count, int32_t entry,
                    bool forDiffusion, GIF_ColourTable &table)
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
int64_t splitNode(uint8_t *pixels, int64_t count, int32_t first, int32_t last,
                  int32_t split, int32_t node, GIF_ColourTable &table)
{
    const int channel = chooseChannel(boundsOf(pixels, count));
    const int64_t leftCount =
        count * int64_t(split - first) / int64_t(last - first);
    selectMedian(pixels, 0, count, channel, leftCount);
    table.splitChannel[node] = uint8_t(channel);
    table.splitValue[node] = pixels[leftCount * 4 + channel];
    return leftCount;
}

// Below this many pixels a half is cut where it is: handing it over costs
// more than it saves.
const int64_t smallestForkedShare = 1 << 15;

struct ForkedSplit
{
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
    if (s.levels <= 0 || s.count < smallestForkedShare ||
        s.last - s.first < 2) {
        splitColourRange(s.pixels, s.count, s.first, s.last, s.split, s.step,
                         s.node, s.forDiffusion, *s.table);
        return;
    }
    const int64_t leftCount = splitNode(s.pixels, s.count, s.first, s.last,
                                        s.split, s.node, *s.table);
    ForkedSplit right = {s.pool, s.levels - 1, s.pixels + leftCount * 4,
                         s.count - leftCount, s.split, s.last,
                         s.split + s.step, s.step / 2, 2 * s.node + 1,
                         s.forDiffusion, s.table};
    ForkedSplit left = {s.pool, s.levels - 1, s.pixels, leftCount, s.first,
                        s.split, s.split - s.step, s.step / 2, 2 * s.node,
                        s.forDiffusion, s.table};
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
struct CopyRange
{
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
                                       GIF_Pixel::load(r.previous + i * 4),
                                       r.tolerance);
    r.kept = kept;
}

void copyChanged(void *argument)
{
    const CopyRange &r = *static_cast<const CopyRange *>(argument);
    if (r.previous == nullptr) {
        std::memcpy(r.copy + r.at * 4, r.frame + r.begin * 4,
                    size_t(r.end - r.begin) * 4);
        return;
    }
    int64_t kept = 0;
    for (int64_t i = r.begin; i < r.end && kept < r.kept; ++i) {
        const uint32_t pixel = GIF_Pixel::load(r.frame + i * 4);
        GIF_Pixel::store(r.copy + (r.at + kept) * 4, pixel);
        kept += !GIF_Pixel::nearColour(
            pixel, GIF_Pixel::load(r.previous + i * 4), r.tolerance);
    }
}

const int largestCopyRanges = 64;

int64_t copyChangedOn(GIF_ThreadPool &pool, const uint8_t *previous,
                      int32_t tolerance, const uint8_t *frame, uint8_t *copy,
                      int64_t count)
{
    const int64_t threads = pool.workerCount();
    int64_t parts = threads < largestCopyRanges ? threads : largestCopyRanges;
    if (parts > count / smallestForkedShare + 1)
        parts = count / smallestForkedShare + 1;
    CopyRange ranges[largestCopyRanges];
    for (int64_t i = 0; i < parts; ++i)
        ranges[i] = {previous, tolerance, frame, copy, count * i / parts,
                     count * (i + 1) / parts, 0, 0};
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

}

bool buildColourTable(const uint8_t *previous, const uint8_t *frame,
                      int32_t width, int32_t height, int32_t depth,
                      bool forDiffusion, GIF_ColourTable &table)
{
    const int64_t count =
        width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
    uint8_t *copy = nullptr;
    if (count > 0) {
        copy = static_cast<uint8_t *>(std::malloc(size_t(count) * 4));
        if (copy == nullptr) {
            std::memset(&table, 0, sizeof table);
            table.depth = depth;
            return false;
        }
    }
    buildColourTableOn(nullptr, 0, copy, previous, 0, frame, width, height,
                       depth, forDiffusion, table);
    std::free(copy);
    return true;
}

void buildColourTableOn(GIF_ThreadPool *pool, int forkLevels, uint8_t *scratch,
                        const uint8_t *previous, int32_t tolerance,
                        const uint8_t *frame,
                        int32_t width, int32_t height, int32_t depth,
                        bool forDiffusion, GIF_ColourTable &table)
{
    std::memset(&table, 0, sizeof table);
    table.depth = depth;
    const int64_t count =
        width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
    const int32_t entries = 1 << depth;
    if (count > 0) {
        int64_t kept = count;
        if (pool != nullptr)
            kept = copyChangedOn(*pool, previous, tolerance, frame, scratch,
                                 count);
        else if (previous != nullptr)
            kept = copyChangedPixels(previous, frame, scratch, count, tolerance);
        else
            std::memcpy(scratch, frame, size_t(count) * 4);
        ForkedSplit root = {pool,  pool != nullptr ? forkLevels : 0,
                            scratch, kept, 1, entries, entries / 2,
                            entries / 4, 1, forDiffusion, &table};
        splitForked(&root);
    }
    table.splitChannel[entries / 2] = 0;
    table.splitValue[entries / 2] = 0;
    table.red[0] = table.green[0] = table.blue[0] = 0;
}

// Each frame pixel is read once and only the changed ones are written. Byte 3
// of the copy is never read, so it may hold the frame's alpha.
int64_t copyChangedPixels(const uint8_t *previous, const uint8_t *frame,
                          uint8_t *copy, int64_t count, int32_t tolerance)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = GIF_Pixel::load(frame + i * 4);
        GIF_Pixel::store(copy + kept * 4, pixel);
        kept += !GIF_Pixel::nearColour(pixel, GIF_Pixel::load(previous + i * 4),
                                       tolerance);
    }
    return kept;
}

void splitColourRange(uint8_t *pixels, int64_t count, int32_t first,
                      int32_t last, int32_t split, int32_t step, int32_t node,
                      bool forDiffusion, GIF_ColourTable &table)
{
    if (last <= first || count == 0)
        return;
    if (last == first + 1) {
        setEntryColour(pixels, count, first, forDiffusion, table);
        return;
    }
    const int64_t leftCount =
        splitNode(pixels, count, first, last, split, node, table);
    splitColourRange(pixels, leftCount, first, split, split - step, step / 2,
                     2 * node, forDiffusion, table);
    splitColourRange(pixels + leftCount * 4, count - leftCount, split, last,
                     split + step, step / 2, 2 * node + 1, forDiffusion, table);
}

void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel,
                  int64_t needed)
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

int64_t partitionByChannel(uint8_t *pixels, int64_t left, int64_t right,
                           int channel, int64_t pivotIndex)
{
    return partitionRange(pixels, left, right, unsigned(channel) * 8,
                          pivotIndex);
}
