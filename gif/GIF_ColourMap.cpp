#include "GIF_ColourMap.h"

#include "internal/GIF_Format.h"
#include "internal/GIF_Pixel.h"

#include <cstdlib>

namespace
{

const int32_t startingBestIndex = 1;
const int32_t startingBestDiff = 1000000;
const int32_t roundingOffset = 127;

inline int32_t absolute(int32_t value)
{
    return value < 0 ? -value : value;
}

// The recursive search with its pending decisions kept in arrays: on the way
// down every inner node records the child it did not take and the distance to
// its split value; on the way back each record is tested against the best
// difference as it stands then, exactly when the recursion would test it.
// Visiting order and pruning are therefore those of the recursion.
//
// On top of that, a subtree is passed over when the box around its entries'
// colours lies no closer to the query than the best difference: none of its
// entries could then pass the strict test, and a visit that changes neither
// bestIndex nor bestDiff changes nothing at all, since the search has no other
// effect. The boxes are taken from the entries as they are, set from pixels
// or not, so this holds whatever order the entries are in.
class NearestSearch
{
public:
    explicit NearestSearch(const GIF_ColourTable &table)
        : table(table), leafBase(1 << table.depth)
    {
        boxes[leafBase] = emptyBox();
        for (int32_t entry = 1; entry < leafBase; ++entry) {
            Box &box = boxes[leafBase + entry];
            box.low[0] = box.high[0] = table.red[entry];
            box.low[1] = box.high[1] = table.green[entry];
            box.low[2] = box.high[2] = table.blue[entry];
        }
        for (int32_t node = leafBase - 1; node >= 1; --node)
            for (int c = 0; c < 3; ++c) {
                const Box &left = boxes[2 * node];
                const Box &right = boxes[2 * node + 1];
                boxes[node].low[c] =
                    left.low[c] < right.low[c] ? left.low[c] : right.low[c];
                boxes[node].high[c] =
                    left.high[c] > right.high[c] ? left.high[c] : right.high[c];
            }
    }

    void search(const int32_t query[3], int32_t &bestIndex, int32_t &bestDiff,
                int32_t node) const
    {
        int32_t pendingNode[GIF_Format::largestDepth];
        int32_t pendingDistance[GIF_Format::largestDepth];
        int pending = 0;
        int32_t best = bestDiff;
        int32_t index = bestIndex;
        // Before the first leaf the best is whatever the caller passed, far
        // above any box distance, so the boxes are consulted only after it.
        bool reachedLeaf = false;
        for (;;) {
            if (!reachedLeaf || closestTo(boxes[node], query) < best) {
                while (node < leafBase) {
                    const int32_t component = query[table.splitChannel[node]];
                    const int32_t position = table.splitValue[node];
                    const bool leftFirst = position > component;
                    pendingNode[pending] = 2 * node + (leftFirst ? 1 : 0);
                    pendingDistance[pending] =
                        leftFirst ? position - component : component - position;
                    ++pending;
                    node = 2 * node + (leftFirst ? 0 : 1);
                    if (reachedLeaf && closestTo(boxes[node], query) >= best)
                        break;
                }
                if (node >= leafBase) {
                    reachedLeaf = true;
                    const int32_t entry = node - leafBase;
                    const int32_t diff =
                        absolute(query[0] - table.red[entry]) +
                        absolute(query[1] - table.green[entry]) +
                        absolute(query[2] - table.blue[entry]);
                    if (diff < best) {
                        best = diff;
                        index = entry;
                    }
                }
            }
            for (;;) {
                if (pending == 0) {
                    bestIndex = index;
                    bestDiff = best;
                    return;
                }
                --pending;
                if (best > pendingDistance[pending]) {
                    node = pendingNode[pending];
                    break;
                }
            }
        }
    }

private:
    struct Box
    {
        int32_t low[3];
        int32_t high[3];
    };

    // Entry 0 is never a result: its box is empty and lies farther from any
    // query than the starting best difference.
    static Box emptyBox()
    {
        const int32_t far = 1 << 20;
        return Box{{far, far, far}, {-far, -far, -far}};
    }

    static int32_t closestTo(const Box &box, const int32_t query[3])
    {
        int32_t distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t below = box.low[c] - query[c];
            const int32_t above = query[c] - box.high[c];
            const int32_t outside = below > above ? below : above;
            distance += outside > 0 ? outside : 0;
        }
        return distance;
    }

    const GIF_ColourTable &table;
    const int32_t leafBase;
    Box boxes[2 * GIF_Format::indexCount];
};

// The search is a function of the table and the query alone, so a colour
// found once is answered from here for the rest of the frame. Direct-mapped,
// on the stack; an entry holds the colour in its top 24 bits and the index in
// the low byte. The search never returns index 0, so 0 marks an empty slot.
class NearestCache
{
public:
    explicit NearestCache(const NearestSearch &searcher) : searcher(searcher)
    {
        for (uint32_t &slot : slots)
            slot = 0;
    }

    // colour: red | green << 8 | blue << 16.
    uint32_t find(uint32_t colour)
    {
        const uint32_t hash = (colour * 2654435761u) >> (32 - slotBits);
        const uint32_t slot = slots[hash];
        if (slot >> 8 == colour && slot != 0)
            return slot & 0xFFu;
        const int32_t query[3] = {int32_t(colour & 0xFFu),
                                  int32_t((colour >> 8) & 0xFFu),
                                  int32_t(colour >> 16)};
        int32_t bestIndex = startingBestIndex;
        int32_t bestDiff = startingBestDiff;
        searcher.search(query, bestIndex, bestDiff, 1);
        slots[hash] = colour << 8 | uint32_t(bestIndex);
        return uint32_t(bestIndex);
    }

private:
    static const int slotBits = 12;
    const NearestSearch &searcher;
    uint32_t slots[1u << slotBits];
};

// Mapped pixel words of the table's entries: colour in bytes 0-2, index in
// byte 3.
void entryWords(const GIF_ColourTable &table, uint32_t words[256])
{
    for (uint32_t i = 0; i < 256; ++i)
        words[i] = uint32_t(table.red[i]) | uint32_t(table.green[i]) << 8 |
                   uint32_t(table.blue[i]) << 16 | i << 24;
}

struct WorkPixel
{
    int32_t value[4];
};

inline void passError(WorkPixel &target, const int32_t error[3], int32_t weight)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t sum = target.value[c] + error[c] * weight / 16;
        target.value[c] = sum > 0 ? sum : 0;
    }
}

inline void loadWorkPixel(WorkPixel &pixel, const uint8_t *source)
{
    for (int c = 0; c < 4; ++c)
        pixel.value[c] = int32_t(source[c]) * 256;
}

}

void findNearestColour(const GIF_ColourTable &table, int32_t queryRed,
                       int32_t queryGreen, int32_t queryBlue,
                       int32_t &bestIndex, int32_t &bestDiff, int32_t node)
{
    const int32_t query[3] = {queryRed, queryGreen, queryBlue};
    const NearestSearch searcher(table);
    searcher.search(query, bestIndex, bestDiff, node);
}

void mapByNearest(const uint8_t *previous, const uint8_t *frame, uint8_t *out,
                  int32_t width, int32_t height, const GIF_ColourTable &table)
{
    uint32_t words[256];
    entryWords(table, words);
    const NearestSearch searcher(table);
    NearestCache cache(searcher);
    const int64_t count = int64_t(width) * int64_t(height);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t colour =
            GIF_Pixel::load(frame + i * 4) & GIF_Pixel::colourMask;
        if (previous != nullptr) {
            const uint32_t shown =
                GIF_Pixel::load(previous + i * 4) & GIF_Pixel::colourMask;
            if (shown == colour) {
                GIF_Pixel::store(out + i * 4, shown);
                continue;
            }
        }
        GIF_Pixel::store(out + i * 4, words[cache.find(colour)]);
    }
}

// A pixel's work values are final once the pixel is mapped: errors only move
// forward, at most width + 1 pixels. So the work values live in a ring of
// at least width + 2 pixels instead of a whole frame, and each mapped pixel
// goes to `out` at once; the ring slot it leaves takes the pixel that many
// places ahead. Reading `previous` at pixel P just before writing `out` at P
// keeps the in-place use exact.
bool mapWithDiffusion(const uint8_t *previous, const uint8_t *frame,
                      uint8_t *out, int32_t width, int32_t height,
                      const GIF_ColourTable &table)
{
    const int64_t count = int64_t(width) * int64_t(height);
    if (count <= 0)
        return true;
    int64_t ringSize = 1;
    while (ringSize < int64_t(width) + 2)
        ringSize *= 2;
    const int64_t ringMask = ringSize - 1;
    WorkPixel *ring =
        static_cast<WorkPixel *>(std::malloc(size_t(ringSize) * sizeof(WorkPixel)));
    if (ring == nullptr)
        return false;
    for (int64_t p = 0; p < ringSize && p < count; ++p)
        loadWorkPixel(ring[p], frame + p * 4);

    uint32_t words[256];
    entryWords(table, words);
    const NearestSearch searcher(table);
    NearestCache cache(searcher);
    // In a frame one pixel wide the weight-3 target is the pixel itself,
    // already mapped; it gets nothing, so bytes 0-2 hold the colour shown.
    const bool belowLeft = width > 1;
    for (int64_t p = 0; p < count; ++p) {
        WorkPixel &work = ring[p & ringMask];
        const int32_t red = (work.value[0] + roundingOffset) / 256;
        const int32_t green = (work.value[1] + roundingOffset) / 256;
        const int32_t blue = (work.value[2] + roundingOffset) / 256;
        const bool byteColour = (red | green | blue) < 256;
        const uint32_t colour =
            uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        const bool unchanged =
            previous != nullptr && byteColour &&
            (GIF_Pixel::load(previous + p * 4) & GIF_Pixel::colourMask) == colour;
        if (unchanged) {
            GIF_Pixel::store(out + p * 4, colour);
        } else {
            int32_t entry;
            if (byteColour) {
                entry = int32_t(cache.find(colour));
            } else {
                const int32_t query[3] = {red, green, blue};
                int32_t bestDiff = startingBestDiff;
                entry = startingBestIndex;
                searcher.search(query, entry, bestDiff, 1);
            }
            const int32_t error[3] = {work.value[0] - table.red[entry] * 256,
                                      work.value[1] - table.green[entry] * 256,
                                      work.value[2] - table.blue[entry] * 256};
            GIF_Pixel::store(out + p * 4, words[entry]);
            if (p + 1 < count)
                passError(ring[(p + 1) & ringMask], error, 7);
            if (belowLeft && p + width - 1 < count)
                passError(ring[(p + width - 1) & ringMask], error, 3);
            if (p + width < count)
                passError(ring[(p + width) & ringMask], error, 5);
            if (p + width + 1 < count)
                passError(ring[(p + width + 1) & ringMask], error, 1);
        }
        if (p + ringSize < count)
            loadWorkPixel(work, frame + (p + ringSize) * 4);
    }
    std::free(ring);
    return true;
}
