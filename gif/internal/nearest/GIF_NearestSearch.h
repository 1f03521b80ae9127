#pragma once

#include "GIF_ColourTable.h"
#include "format/GIF_Format.h"
#include "nearest/GIF_TreeOrder.h"

#include <cstdint>

// The search of the table's k-d tree, as findNearestColour defines it, with
// its pending decisions kept in arrays: on the way down every inner node
// records the child it did not take and the distance to its split value; on
// the way back each record is tested against the best difference as it stands
// then, exactly when the recursion would test it. Visiting order and pruning
// are therefore those of the recursion.
//
// On top of that, a subtree is passed over when the box around its entries'
// colours lies no closer to the query than the best difference: none of its
// entries could then pass the strict test, and a visit that changes neither
// bestIndex nor bestDiff changes nothing at all, since the search has no other
// effect. The boxes are taken from the entries as they are, set from pixels
// or not, so this holds whatever order the entries are in.
class GIF_NearestSearch {
public:
    explicit GIF_NearestSearch(const GIF_ColourTable &of) : table(of), leafBase(1 << of.depth)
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
                boxes[node].low[c] = left.low[c] < right.low[c] ? left.low[c] : right.low[c];
                boxes[node].high[c] = left.high[c] > right.high[c] ? left.high[c] : right.high[c];
            }
    }

    // findNearestColour from `node` with bestIndex and bestDiff as passed.
    void search(const int32_t query[3], int32_t &bestIndex, int32_t &bestDiff, int32_t node) const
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
                    const bool leftFirst = !GIF_TreeOrder::rightFirst(table, node, query);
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
                    const int32_t diff = absolute(query[0] - table.red[entry]) +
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
    // The box around the colours of the entries below a node; empty (low
    // above high) for the leaf of entry 0 alone.
    struct Box {
        int32_t low[3];
        int32_t high[3];
    };

    static int32_t absolute(int32_t value) { return value < 0 ? -value : value; }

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
