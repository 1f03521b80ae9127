#include "GIF_ColourTable.h"

#include "internal/GIF_Pixel.h"

#include <cstdlib>
#include <cstring>

namespace
{

inline uint32_t channelOf(uint32_t pixel, unsigned shift)
{
    return (pixel >> shift) & 0xFFu;
}

inline uint32_t choose(uint32_t mask, uint32_t ifSet, uint32_t ifClear)
{
    return (ifSet & mask) | (ifClear & ~mask);
}

// The exchanges of the partition happen without branches: a pixel that stays
// is written back where it was, so the order of reads and writes, and with it
// every pixel's final place, is that of the exchange-based pass. Pixels on
// one channel are nearly random, and a branch per pixel would mispredict half
// the time.
int64_t partitionRange(uint8_t *pixels, int64_t left, int64_t right,
                       unsigned shift, int64_t pivotIndex)
{
    uint8_t *const last = pixels + (right - 1) * 4;
    const uint32_t pivotPixel = GIF_Pixel::load(pixels + pivotIndex * 4);
    const uint32_t pivot = channelOf(pivotPixel, shift);
    GIF_Pixel::store(pixels + pivotIndex * 4, GIF_Pixel::load(last));
    GIF_Pixel::store(last, pivotPixel);

    int64_t storeAt = left;
    uint32_t alternate = 0;
    for (int64_t i = left; i < right - 1; ++i) {
        const uint32_t moving = GIF_Pixel::load(pixels + i * 4);
        const uint32_t waiting = GIF_Pixel::load(pixels + storeAt * 4);
        const uint32_t value = channelOf(moving, shift);
        const uint32_t equal = value == pivot;
        const uint32_t take = (value < pivot) | (equal & alternate);
        alternate ^= equal;
        const uint32_t mask = 0u - take;
        GIF_Pixel::store(pixels + storeAt * 4, choose(mask, moving, waiting));
        GIF_Pixel::store(pixels + i * 4, choose(mask, waiting, moving));
        storeAt += take;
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
// pixels) at a time with one lane per byte, a shape compilers vectorise.
ChannelBounds boundsOf(const uint8_t *pixels, int64_t count)
{
    uint8_t low[16];
    uint8_t high[16];
    std::memset(low, 0xFF, sizeof low);
    std::memset(high, 0, sizeof high);
    const int64_t bytes = count * 4;
    int64_t i = 0;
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

// keepChangedPixels fused with the copy: each frame pixel is read once and
// only the changed ones are written. Byte 3 of the copy is never read, so it
// may hold the frame's alpha.
int64_t copyChangedPixels(const uint8_t *previous, const uint8_t *frame,
                          uint8_t *copy, int64_t count)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = GIF_Pixel::load(frame + i * 4);
        GIF_Pixel::store(copy + kept * 4, pixel);
        kept += !GIF_Pixel::sameColour(pixel, GIF_Pixel::load(previous + i * 4));
    }
    return kept;
}

}

bool buildColourTable(const uint8_t *previous, const uint8_t *frame,
                      int32_t width, int32_t height, int32_t depth,
                      bool forDiffusion, GIF_ColourTable &table)
{
    std::memset(&table, 0, sizeof table);
    table.depth = depth;
    const int64_t count =
        width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
    const int32_t entries = 1 << depth;
    if (count > 0) {
        uint8_t *copy = static_cast<uint8_t *>(std::malloc(size_t(count) * 4));
        if (copy == nullptr)
            return false;
        int64_t kept = count;
        if (previous != nullptr)
            kept = copyChangedPixels(previous, frame, copy, count);
        else
            std::memcpy(copy, frame, size_t(count) * 4);
        splitColourRange(copy, kept, 1, entries, entries / 2, entries / 4, 1,
                         forDiffusion, table);
        std::free(copy);
    }
    table.splitChannel[entries / 2] = 0;
    table.splitValue[entries / 2] = 0;
    table.red[0] = table.green[0] = table.blue[0] = 0;
    return true;
}

int64_t keepChangedPixels(const uint8_t *previous, uint8_t *pixels,
                          int64_t count)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = GIF_Pixel::load(pixels + i * 4);
        const uint32_t target = GIF_Pixel::load(pixels + kept * 4);
        const uint32_t changed =
            !GIF_Pixel::sameColour(pixel, GIF_Pixel::load(previous + i * 4));
        const uint32_t mask = (0u - changed) & GIF_Pixel::colourMask;
        GIF_Pixel::store(pixels + kept * 4, choose(mask, pixel, target));
        kept += changed;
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
    const int channel = chooseChannel(boundsOf(pixels, count));
    const int64_t leftCount =
        count * int64_t(split - first) / int64_t(last - first);
    selectMedian(pixels, 0, count, channel, leftCount);
    table.splitChannel[node] = uint8_t(channel);
    table.splitValue[node] = pixels[leftCount * 4 + channel];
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

void exchangePixels(uint8_t *pixels, int64_t indexA, int64_t indexB)
{
    const uint32_t a = GIF_Pixel::load(pixels + indexA * 4);
    GIF_Pixel::store(pixels + indexA * 4, GIF_Pixel::load(pixels + indexB * 4));
    GIF_Pixel::store(pixels + indexB * 4, a);
}
