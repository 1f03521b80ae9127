/*
 * Builds a colour table by median cut and records the splits as the tree that the colour search
 * later walks. buildColourTable works on a copy, drops the unchanged pixels if there is a previous
 * frame and starts the recursion. splitColourRange orders the pixels on their widest channel
 * through selectMedian, then calls itself for both sides until a range is down to one entry.
 */
#include "reference/GIF_ColourTable.h"

#include <cstring>
#include <vector>

namespace reference {

namespace {

int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

bool buildColourTable(const uint8_t *previous, const uint8_t *frame, int32_t width, int32_t height,
                      int32_t depth, bool forDiffusion, GIF_ColourTable &table)
{
    // The recursion stops where no pixels are left, so entries without pixels keep this zero and
    // stay black.
    std::memset(&table, 0, sizeof table);
    table.depth = depth;

    int64_t count = int64_t(width) * height;
    std::vector<uint8_t> copy(frame, frame + count * 4);
    if (previous)
        count = keepChangedPixels(previous, copy.data(), count);

    const int32_t size = 1 << depth;
    splitColourRange(copy.data(), count, 1, size, size / 2, size / 4, 1, forDiffusion, table);

    // Node size / 2 stands over entries 0 and 1. A split at 0 sends each non-negative query to
    // entry 1 first, as entry 0 is kept for unchanged pixels.
    table.splitChannel[size / 2] = 0;
    table.splitValue[size / 2] = 0;
    table.red[0] = table.green[0] = table.blue[0] = 0;
    return true;
}

// Packs the changed pixels at the front, in place; kept never passes i, so no pixel is overwritten
// before it is read. The fourth byte isn't moved along.
int64_t keepChangedPixels(const uint8_t *previous, uint8_t *pixels, int64_t count)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t *before = previous + i * 4;
        const uint8_t *now = pixels + i * 4;
        if (before[0] != now[0] || before[1] != now[1] || before[2] != now[2]) {
            uint8_t *to = pixels + kept * 4;
            to[0] = now[0];
            to[1] = now[1];
            to[2] = now[2];
            ++kept;
        }
    }
    return kept;
}

void splitColourRange(uint8_t *pixels, int64_t count, int32_t first, int32_t last, int32_t split,
                      int32_t step, int32_t node, bool forDiffusion, GIF_ColourTable &table)
{
    if (last <= first || count == 0)
        return;

    if (last == first + 1) {
        const int32_t lastEntry = (1 << table.depth) - 1;
        uint8_t *channels[3] = {table.red, table.green, table.blue};
        for (int c = 0; c < 3; ++c) {
            // With diffusion the end entries take the least and greatest value of each channel
            // rather than averages, which widens the range that error can be spread between. At
            // depth 1, entry 1 is both ends and takes the least.
            if (forDiffusion && first == 1) {
                int32_t least = 255;
                for (int64_t i = 0; i < count; ++i)
                    least = minimum(least, pixels[i * 4 + c]);
                channels[c][first] = uint8_t(least);
            } else if (forDiffusion && first == lastEntry) {
                int32_t most = 0;
                for (int64_t i = 0; i < count; ++i)
                    most = maximum(most, pixels[i * 4 + c]);
                channels[c][first] = uint8_t(most);
            } else {
                uint64_t sum = 0;
                for (int64_t i = 0; i < count; ++i)
                    sum += pixels[i * 4 + c];
                // Adding half the count rounds to the nearest value: 10 and 11 give (21 + 1) / 2 =
                // 11.
                channels[c][first] = uint8_t((sum + uint64_t(count / 2)) / uint64_t(count));
            }
        }
        return;
    }

    int32_t extent[3];
    for (int c = 0; c < 3; ++c) {
        int32_t least = 255;
        int32_t most = 0;
        for (int64_t i = 0; i < count; ++i) {
            least = minimum(least, pixels[i * 4 + c]);
            most = maximum(most, pixels[i * 4 + c]);
        }
        extent[c] = most - least;
    }
    // Green wins a tie with either of the others, and blue wins a tie with red.
    int channel = 1;
    if (extent[0] > extent[2] && extent[0] > extent[1])
        channel = 0;
    else if (extent[2] > extent[1])
        channel = 2;

    // Pixels are shared out by number of entries: at depth 8 the first call has 127 of 255 entries
    // on the left, so 1000 pixels give 127000 / 255 = 498.
    const int64_t leftCount = count * int64_t(split - first) / (last - first);
    selectMedian(pixels, 0, count, channel, leftCount);
    table.splitChannel[node] = uint8_t(channel);
    table.splitValue[node] = pixels[leftCount * 4 + channel];

    splitColourRange(pixels, leftCount, first, split, split - step, step / 2, 2 * node,
                     forDiffusion, table);
    splitColourRange(pixels + leftCount * 4, count - leftCount, split, last, split + step, step / 2,
                     2 * node + 1, forDiffusion, table);
}

// Quickselect: narrows the range around needed until that pixel stands where a full sort would put
// it, with none greater before it and none smaller after it.
void selectMedian(uint8_t *pixels, int64_t left, int64_t right, int channel, int64_t needed)
{
    while (left < right - 1) {
        const int64_t pivotIndex = left + (right - left) / 2;
        const int64_t p = partitionByChannel(pixels, left, right, channel, pivotIndex);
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
    const uint8_t pivot = pixels[pivotIndex * 4 + channel];
    exchangePixels(pixels, pivotIndex, right - 1);
    int64_t store = left;
    bool alternate = false;
    for (int64_t i = left; i <= right - 2; ++i) {
        const uint8_t v = pixels[i * 4 + channel];
        if (v < pivot) {
            exchangePixels(pixels, i, store);
            ++store;
        } else if (v == pivot) {
            // Values equal to the pivot go to alternate sides, so a range of one colour still
            // splits near its middle instead of shrinking by one pixel a pass.
            if (alternate) {
                exchangePixels(pixels, i, store);
                ++store;
            }
            alternate = !alternate;
        }
    }
    exchangePixels(pixels, store, right - 1);
    return store;
}

void exchangePixels(uint8_t *pixels, int64_t indexA, int64_t indexB)
{
    for (int64_t b = 0; b < 4; ++b) {
        const uint8_t held = pixels[indexA * 4 + b];
        pixels[indexA * 4 + b] = pixels[indexB * 4 + b];
        pixels[indexB * 4 + b] = held;
    }
}

}  // namespace reference
