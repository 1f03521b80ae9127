#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>

// The order in which the tree search of findNearestColour meets the entries,
// and the side of its split values each entry lies on. The search takes its
// turns from here, and the candidate grid settles its ties with the same
// rules, so both agree by construction.
// NEARESTGRID.md, step V.
namespace GIF_TreeOrder {

// Whether the search enters the right child of inner node `node` first for
// `query`: when the query's component on the node's channel is at least the
// split value.
inline bool rightFirst(const GIF_ColourTable &table, int32_t node, const int32_t query[3])
{
    return query[table.splitChannel[node]] >= table.splitValue[node];
}

// The lowest inner node above the leaves of entries a and b.
inline int32_t commonAncestor(const GIF_ColourTable &table, uint32_t a, uint32_t b)
{
    uint32_t nodeA = (1u << table.depth) + a;
    uint32_t nodeB = (1u << table.depth) + b;
    while (nodeA != nodeB) {
        nodeA >>= 1;
        nodeB >>= 1;
    }
    return int32_t(nodeA);
}

// Whether the search meets entry a before entry b (a != b) for `query`: a
// lies below the child that the query enters first at their common ancestor.
inline bool visitedBefore(const GIF_ColourTable &table, uint32_t a, uint32_t b,
                          const int32_t query[3])
{
    uint32_t nodeA = (1u << table.depth) + a;
    uint32_t nodeB = (1u << table.depth) + b;
    uint32_t sideA = 0;
    while (nodeA != nodeB) {
        sideA = nodeA & 1u;
        nodeA >>= 1;
        nodeB >>= 1;
    }
    return (sideA == 1u) == rightFirst(table, int32_t(nodeA), query);
}

// Whether the entry's colour lies on its side of every ancestor's split
// value: no greater in a left subtree, no smaller in a right one.
inline bool isOrdered(const GIF_ColourTable &table, int32_t entry)
{
    const int32_t colour[3] = {table.red[entry], table.green[entry], table.blue[entry]};
    for (int32_t node = (1 << table.depth) + entry; node > 1; node /= 2) {
        const int32_t parent = node / 2;
        const int32_t value = colour[table.splitChannel[parent]];
        const int32_t position = table.splitValue[parent];
        if ((node & 1) == 0 ? value > position : value < position)
            return false;
    }
    return true;
}

}  // namespace GIF_TreeOrder
