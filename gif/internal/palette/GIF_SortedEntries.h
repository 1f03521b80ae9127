#pragma once

#include "GIF_ColourTable.h"
#include "base/GIF_ColourDistance.h"

#include <cstdint>

// The nearest entry by GIF_ColourDistance among entries 1 .. count - 1 of a
// table, for the palette's own passes over its histogram cells: a few
// thousand queries against a table that changes after each pass, too few to
// pay for a grid. The entries are sorted along the channel on which their
// weighted spread is widest, and a query scans outward from its own value on
// that channel until the channel's distance alone exceeds the best, so only
// the entries near it are measured.
class GIF_SortedEntries {
public:
    // `count` is 2 .. 256.
    void reset(const GIF_ColourTable &table, int32_t count)
    {
        size = count - 1;
        const uint8_t *channels[3] = {table.red, table.green, table.blue};
        const int32_t weights[3] = {GIF_ColourDistance::redWeight, GIF_ColourDistance::greenWeight,
                                    GIF_ColourDistance::blueWeight};
        int32_t widest = -1;
        for (int c = 0; c < 3; ++c) {
            int32_t low = 255;
            int32_t high = 0;
            for (int32_t entry = 1; entry < count; ++entry) {
                low = channels[c][entry] < low ? channels[c][entry] : low;
                high = channels[c][entry] > high ? channels[c][entry] : high;
            }
            const int32_t spread = weights[c] * (high - low) * (high - low);
            if (spread > widest) {
                widest = spread;
                axis = c;
            }
        }
        axisWeight = weights[axis];
        // Insertion by key, equal keys in index order: at most 255 entries.
        for (int32_t i = 0; i < size; ++i) {
            const int32_t entry = i + 1;
            const int32_t key = channels[axis][entry];
            int32_t at = i;
            while (at > 0 && keys[at - 1] > key) {
                keys[at] = keys[at - 1];
                for (int c = 0; c < 3; ++c)
                    colours[c][at] = colours[c][at - 1];
                indices[at] = indices[at - 1];
                --at;
            }
            keys[at] = key;
            colours[0][at] = table.red[entry];
            colours[1][at] = table.green[entry];
            colours[2][at] = table.blue[entry];
            indices[at] = entry;
        }
    }

    // The entry of least distance to the colour, the lowest index on ties;
    // `distance` gets that distance.
    int32_t find(const int32_t colour[3], int32_t &distance) const
    {
        const int32_t key = colour[axis];
        int32_t low = 0;
        int32_t high = size;
        while (low < high) {
            const int32_t middle = (low + high) / 2;
            if (keys[middle] < key)
                low = middle + 1;
            else
                high = middle;
        }
        int32_t best = INT32_MAX;
        int32_t bestIndex = 0;
        // Entries whose key alone puts them further than the best cannot win;
        // at equal distance they can, by a lower index.
        for (int32_t i = low; i < size; ++i) {
            const int32_t gap = keys[i] - key;
            if (axisWeight * gap * gap > best)
                break;
            consider(i, colour, best, bestIndex);
        }
        for (int32_t i = low - 1; i >= 0; --i) {
            const int32_t gap = key - keys[i];
            if (axisWeight * gap * gap > best)
                break;
            consider(i, colour, best, bestIndex);
        }
        distance = best;
        return bestIndex;
    }

private:
    void consider(int32_t i, const int32_t colour[3], int32_t &best, int32_t &bestIndex) const
    {
        const int32_t d = GIF_ColourDistance::of(
            colour[0] - colours[0][i], colour[1] - colours[1][i], colour[2] - colours[2][i]);
        if (d < best || (d == best && indices[i] < bestIndex)) {
            best = d;
            bestIndex = indices[i];
        }
    }

    int32_t size = 0;
    int axis = 1;
    int32_t axisWeight = 1;
    int32_t keys[255];
    int32_t colours[3][255];
    int32_t indices[255];
};
