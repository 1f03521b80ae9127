#include "nearest/GIF_SquaredNearest.h"

#include "base/GIF_ColourDistance.h"

#include <cstring>
#include <new>

namespace {

const int32_t weights[3] = {GIF_ColourDistance::redWeight, GIF_ColourDistance::greenWeight,
                            GIF_ColourDistance::blueWeight};

}  // namespace

GIF_SquaredNearest::GIF_SquaredNearest()
{
    std::memset(colours, 0, sizeof colours);
    std::memset(listedIn, 0, sizeof listedIn);
}

GIF_SquaredNearest::~GIF_SquaredNearest() = default;

GIF_SquaredNearest::GIF_SquaredNearest(const GIF_SquaredNearest &other) : GIF_SquaredNearest()
{
    *this = other;
}

GIF_SquaredNearest &GIF_SquaredNearest::operator=(const GIF_SquaredNearest &other)
{
    if (this == &other)
        return *this;
    size = other.size;
    std::memcpy(colours, other.colours, sizeof colours);
    std::memset(listedIn, 0, sizeof listedIn);
    generation = 1;
    used = 0;
    lastKey = -1;
    allocatePool();
    return *this;
}

bool GIF_SquaredNearest::allocatePool()
{
    if (!pool)
        pool.reset(new (std::nothrow) Candidate[poolSize]);
    return pool != nullptr;
}

bool GIF_SquaredNearest::reset(const GIF_ColourTable &table, int32_t entries)
{
    size = entries - 1;
    for (int32_t i = 0; i < size; ++i) {
        colours[0][i] = table.red[i + 1];
        colours[1][i] = table.green[i + 1];
        colours[2][i] = table.blue[i + 1];
    }
    if (++generation == 0) {
        std::memset(listedIn, 0, sizeof listedIn);
        generation = 1;
    }
    used = 0;
    lastKey = -1;
    return allocatePool();
}

int32_t GIF_SquaredNearest::scanAll(const int32_t colour[3], int32_t &distance) const
{
    int32_t best = INT32_MAX;
    int32_t bestEntry = 1;
    for (int32_t i = 0; i < size; ++i) {
        const int32_t d = GIF_ColourDistance::of(
            colour[0] - colours[0][i], colour[1] - colours[1][i], colour[2] - colours[2][i]);
        if (d < best) {
            best = d;
            bestEntry = i + 1;
        }
    }
    distance = best;
    return bestEntry;
}

bool GIF_SquaredNearest::list(int32_t cell)
{
    if (!pool || used + size > poolSize)
        return false;
    const int32_t low[3] = {(cell / (cellsPerChannel * cellsPerChannel)) * cellSide,
                            (cell / cellsPerChannel % cellsPerChannel) * cellSide,
                            (cell % cellsPerChannel) * cellSide};
    int32_t least[255];
    int32_t bound = INT32_MAX;
    for (int32_t i = 0; i < size; ++i) {
        int32_t near = 0;
        int32_t far = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t value = colours[c][i];
            const int32_t below = low[c] - value;
            const int32_t above = value - (low[c] + cellSide - 1);
            const int32_t outside = below > 0 ? below : above > 0 ? above : 0;
            const int32_t toLow = value - low[c];
            const int32_t toHigh = low[c] + cellSide - 1 - value;
            const int32_t across = toLow > toHigh ? toLow : toHigh;
            near += weights[c] * outside * outside;
            far += weights[c] * across * across;
        }
        least[i] = near;
        bound = far < bound ? far : bound;
    }
    Candidate *listed = pool.get() + used;
    int32_t count = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (least[i] > bound)
            continue;
        const Candidate candidate = {
            least[i],
            {uint8_t(colours[0][i]), uint8_t(colours[1][i]), uint8_t(colours[2][i])},
            uint8_t(i + 1)};
        int32_t at = count++;
        while (at > 0 && listed[at - 1].least > candidate.least) {
            listed[at] = listed[at - 1];
            --at;
        }
        listed[at] = candidate;
    }
    first[cell] = uint32_t(used);
    length[cell] = uint16_t(count);
    listedIn[cell] = generation;
    used += count;
    return true;
}

int32_t GIF_SquaredNearest::find(int32_t red, int32_t green, int32_t blue, int32_t &distance)
{
    const int32_t key = (red << 16) | (green << 8) | blue;
    if (key == lastKey) {
        distance = lastDistance;
        return lastEntry;
    }
    const int32_t colour[3] = {red, green, blue};
    const int32_t cell =
        ((red / cellSide) * cellsPerChannel + green / cellSide) * cellsPerChannel + blue / cellSide;
    int32_t best = INT32_MAX;
    int32_t bestEntry = 1;
    if (listedIn[cell] == generation || list(cell)) {
        const Candidate *listed = pool.get() + first[cell];
        const int32_t count = length[cell];
        // Sorted by least distance, entries in index order among equals: an
        // entry whose least distance exceeds the best cannot win or tie.
        for (int32_t k = 0; k < count; ++k) {
            const Candidate &candidate = listed[k];
            if (candidate.least > best)
                break;
            const int32_t d = GIF_ColourDistance::of(
                red - candidate.colour[0], green - candidate.colour[1], blue - candidate.colour[2]);
            if (d < best || (d == best && candidate.entry < bestEntry)) {
                best = d;
                bestEntry = candidate.entry;
            }
        }
    } else {
        bestEntry = scanAll(colour, best);
    }
    lastKey = key;
    lastEntry = bestEntry;
    lastDistance = best;
    distance = best;
    return bestEntry;
}
