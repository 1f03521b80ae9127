/*
 * Turns an RGBA frame into table entries: the first three bytes of an output pixel get the colour
 * to show and the fourth its index, with index 0 kept for pixels that equal the previous frame.
 * Both mappers look colours up through findNearestColour, which walks the split tree stored in the
 * table. mapByNearest treats each pixel on its own, while mapWithDiffusion carries a pixel's error
 * on to later ones and so depends on the order of visits.
 */
#include "reference/GIF_ColourMap.h"

#include <vector>

namespace reference {

namespace {

const int32_t startingBestDiff = 1000000;
const int32_t startingBestIndex = 1;
// 127 rather than 128 makes an exact half round down: 128 gives 255 / 256 = 0, while 129 gives 1.
const int32_t roundingOffset = 127;

int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t absolute(int32_t a) { return a < 0 ? -a : a; }

}  // namespace

// Node n has the children 2n and 2n + 1; at depth 8, nodes 1 to 255 split and node 256 + i is
// entry i. bestIndex and bestDiff carry the best match through the recursion, so the caller must
// set them first.
void findNearestColour(const GIF_ColourTable &table, int32_t queryRed, int32_t queryGreen,
                       int32_t queryBlue, int32_t &bestIndex, int32_t &bestDiff, int32_t node)
{
    const int32_t size = 1 << table.depth;
    if (node > size - 1) {
        const int32_t index = node - size;
        // Entry 0 marks an unchanged pixel, so a search must not return it.
        if (index == 0)
            return;
        const int32_t diff = absolute(queryRed - table.red[index]) +
                             absolute(queryGreen - table.green[index]) +
                             absolute(queryBlue - table.blue[index]);
        if (diff < bestDiff) {
            bestIndex = index;
            bestDiff = diff;
        }
        return;
    }

    const int32_t query[3] = {queryRed, queryGreen, queryBlue};
    const int32_t comp = query[table.splitChannel[node]];
    const int32_t pos = table.splitValue[node];
    if (pos > comp) {
        findNearestColour(table, queryRed, queryGreen, queryBlue, bestIndex, bestDiff, 2 * node);
        // With a split at 100, a query at 90 and a best distance of 10, an entry at or above the
        // split is at least 10 away in this channel alone. It can't win, since only a smaller
        // distance replaces the best.
        if (bestDiff > pos - comp)
            findNearestColour(table, queryRed, queryGreen, queryBlue, bestIndex, bestDiff,
                              2 * node + 1);
    } else {
        findNearestColour(table, queryRed, queryGreen, queryBlue, bestIndex, bestDiff,
                          2 * node + 1);
        if (bestDiff > comp - pos)
            findNearestColour(table, queryRed, queryGreen, queryBlue, bestIndex, bestDiff,
                              2 * node);
    }
}

void mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                  int32_t height, const GIF_ColourTable &table)
{
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t *pixel = frame + i * 4;
        // previous may be the same buffer as out, because each pixel is read before it is written.
        if (previous) {
            const uint8_t *before = previous + i * 4;
            if (before[0] == pixel[0] && before[1] == pixel[1] && before[2] == pixel[2]) {
                const uint8_t red = before[0];
                const uint8_t green = before[1];
                const uint8_t blue = before[2];
                out[i * 4 + 0] = red;
                out[i * 4 + 1] = green;
                out[i * 4 + 2] = blue;
                out[i * 4 + 3] = 0;
                continue;
            }
        }
        int32_t bestIndex = startingBestIndex;
        int32_t bestDiff = startingBestDiff;
        findNearestColour(table, pixel[0], pixel[1], pixel[2], bestIndex, bestDiff, 1);
        out[i * 4 + 0] = table.red[bestIndex];
        out[i * 4 + 1] = table.green[bestIndex];
        out[i * 4 + 2] = table.blue[bestIndex];
        out[i * 4 + 3] = uint8_t(bestIndex);
    }
}

bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame, uint8_t *out, int32_t width,
                      int32_t height, const GIF_ColourTable &table)
{
    const int64_t count = int64_t(width) * height;
    std::vector<int32_t> work(count * 4);
    // Scaled by 256 so that sixteenths of an error keep their fraction. out is filled only at the
    // end, so it may share its buffer with previous.
    for (int64_t j = 0; j < count * 4; ++j)
        work[j] = int32_t(frame[j]) * 256;

    struct Share {
        int64_t offset;
        int32_t weight;
    };
    const Share shares[4] = {{1, 7}, {int64_t(width) - 1, 3}, {width, 5}, {int64_t(width) + 1, 1}};

    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t p = int64_t(y) * width + x;
            int32_t *value = &work[p * 4];
            const int32_t r = (value[0] + roundingOffset) / 256;
            const int32_t g = (value[1] + roundingOffset) / 256;
            const int32_t b = (value[2] + roundingOffset) / 256;
            if (previous && previous[p * 4 + 0] == r && previous[p * 4 + 1] == g &&
                previous[p * 4 + 2] == b) {
                // A finished pixel drops the scale of 256; no later share reaches it, as shares go
                // only to higher positions.
                value[0] = r;
                value[1] = g;
                value[2] = b;
                value[3] = 0;
                continue;
            }
            int32_t k = startingBestIndex;
            int32_t bestDiff = startingBestDiff;
            findNearestColour(table, r, g, b, k, bestDiff, 1);
            const int32_t error[3] = {value[0] - table.red[k] * 256,
                                      value[1] - table.green[k] * 256,
                                      value[2] - table.blue[k] * 256};
            value[0] = table.red[k];
            value[1] = table.green[k];
            value[2] = table.blue[k];
            value[3] = k;
            for (const Share &share : shares) {
                // In a frame one pixel wide the weight-3 target is the pixel
                // itself, which must keep the colour it shows.
                if (share.offset == 0)
                    continue;
                const int64_t target = p + share.offset;
                if (target >= count)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    int32_t &v = work[target * 4 + c];
                    // If 100 is shown as 90, the error is 2560 and the next pixel gets 2560 * 7 /
                    // 16 = 1120, about 4.4 levels. The sum is held at 0 from below but not capped
                    // above, so later queries can exceed 255.
                    v = maximum(0, v + (error[c] * share.weight) / 16);
                }
            }
        }
    }

    for (int64_t j = 0; j < count * 4; ++j)
        out[j] = uint8_t(work[j] & 0xFF);
    return true;
}

}  // namespace reference
