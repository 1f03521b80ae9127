/*
 * Answers nearest-colour queries under a weighted squared distance by narrowing the table twice,
 * first to a coarse cell's list and then to a fine cell's, and scanning only the latter. reset()
 * loads the entries and makes earlier lists stale, search() has listOf() build the lists a query
 * needs, and remember() stores the outcome for repeats. Coarse and fine lists share one pool,
 * filled from the front until a reset or an assignment empties it. Without memory or pool room,
 * scanAll() gives the same answer more slowly.
 */
#include "nearest/GIF_SquaredNearest.h"

#include "base/GIF_ColourDistance.h"

#include <cstring>
#include <new>

namespace {

// search() compares the bounds listOf() makes with these against GIF_ColourDistance::of() results,
// so both must weigh the channels alike, or the true nearest entry could be dropped.
const int32_t weights[3] = {GIF_ColourDistance::redWeight, GIF_ColourDistance::greenWeight,
                            GIF_ColourDistance::blueWeight};

}  // namespace

// The four arrays stay null until reset() or an assignment allocates them.
GIF_SquaredNearest::GIF_SquaredNearest() { std::memset(everything, 0, sizeof everything); }

GIF_SquaredNearest::~GIF_SquaredNearest() = default;

// Delegating first gives the members their starting values, because the assignment's allocate()
// already reads `pool`.
GIF_SquaredNearest::GIF_SquaredNearest(const GIF_SquaredNearest &other) : GIF_SquaredNearest()
{
    *this = other;
}

GIF_SquaredNearest &GIF_SquaredNearest::operator=(const GIF_SquaredNearest &other)
{
    // Self-assignment would throw away valid lists and run memcpy on overlapping memory.
    if (this == &other)
        return *this;
    size = other.size;
    std::memcpy(everything, other.everything, sizeof everything);
    if (allocate()) {
        // The target may hold lists of another table stamped with generation 1, the value set
        // below, so all stamps go back to 0, which marks a cell as unlisted.
        std::memset(static_cast<void *>(coarse.get()), 0,
                    sizeof(Listed) *
                        size_t(coarsePerChannel * coarsePerChannel * coarsePerChannel));
        std::memset(static_cast<void *>(fine.get()), 0,
                    sizeof(Listed) * size_t(finePerChannel * finePerChannel * finePerChannel));
        std::memset(static_cast<void *>(cache.get()), 0xFF, sizeof(Remembered) << cacheBits);
    }
    generation = 1;
    used = 0;
    return *this;
}

bool GIF_SquaredNearest::allocate()
{
    // The arrays exist all together or not at all, so `pool` stands for the four.
    if (pool)
        return true;
    coarse.reset(new (std::nothrow)
                     Listed[size_t(coarsePerChannel * coarsePerChannel * coarsePerChannel)]());
    fine.reset(new (std::nothrow)
                   Listed[size_t(finePerChannel * finePerChannel * finePerChannel)]());
    // Left uninitialised here: both callers fill it with 0xFF before any look-up.
    cache.reset(new (std::nothrow) Remembered[size_t(1) << cacheBits]);
    pool.reset(new (std::nothrow) Candidate[poolSize]);
    if (!coarse || !fine || !cache || !pool) {
        coarse.reset();
        fine.reset();
        cache.reset();
        pool.reset();
        return false;
    }
    return true;
}

bool GIF_SquaredNearest::reset(const GIF_ColourTable &table, int32_t entries)
{
    // Entry 0 is left out: slot i holds entry i + 1, so 256 entries give 255 candidates whose
    // numbers fit a byte.
    size = uint32_t(entries - 1);
    for (uint32_t i = 0; i < size; ++i)
        everything[i] = {
            0, {table.red[i + 1], table.green[i + 1], table.blue[i + 1]}, uint8_t(i + 1)};
    if (!allocate())
        return false;
    // Lists of an earlier table are told apart by their generation; when the
    // count wraps, every list is cleared once.
    if (++generation == 0) {
        std::memset(static_cast<void *>(coarse.get()), 0,
                    sizeof(Listed) *
                        size_t(coarsePerChannel * coarsePerChannel * coarsePerChannel));
        std::memset(static_cast<void *>(fine.get()), 0,
                    sizeof(Listed) * size_t(finePerChannel * finePerChannel * finePerChannel));
        generation = 1;
    }
    used = 0;
    // Cached answers carry no generation, so without this a repeated colour would get the earlier
    // table's entry.
    std::memset(static_cast<void *>(cache.get()), 0xFF, sizeof(Remembered) << cacheBits);
    return true;
}

int32_t GIF_SquaredNearest::scanAll(int32_t red, int32_t green, int32_t blue,
                                    int32_t &distance) const
{
    int32_t best = INT32_MAX;
    int32_t bestEntry = 1;
    for (uint32_t i = 0; i < size; ++i) {
        const Candidate &c = everything[i];
        const int32_t d =
            GIF_ColourDistance::of(red - c.colour[0], green - c.colour[1], blue - c.colour[2]);
        // Strict comparison in rising index order keeps the lowest index on a tie.
        if (d < best) {
            best = d;
            bestEntry = c.entry;
        }
    }
    distance = best;
    return bestEntry;
}

// The list of `cell`, made from the `count` candidates `from` when it is not
// there yet; null when the pool has no room for it.
const GIF_SquaredNearest::Listed *GIF_SquaredNearest::listOf(Listed *cells, int32_t cell,
                                                             int32_t side, int32_t perChannel,
                                                             const Candidate *from, uint32_t count)
{
    Listed &listed = cells[cell];
    if (listed.generation == generation)
        return &listed;
    // `count` is the most the list can need, so this may refuse a list that would have fitted
    // after filtering.
    if (used + count > poolSize)
        return nullptr;
    // Undoes the cell numbering of search(): coarse cell 291 = (1 * 16 + 2) * 16 + 3 starts at
    // (16, 32, 48) and ends at (31, 47, 63).
    const int32_t low[3] = {(cell / (perChannel * perChannel)) * side,
                            (cell / perChannel % perChannel) * side, (cell % perChannel) * side};
    const int32_t high[3] = {low[0] + side - 1, low[1] + side - 1, low[2] + side - 1};
    int32_t least[255];
    int32_t bound = INT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t near = 0;
        int32_t far = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t value = from[i].colour[c];
            const int32_t below = low[c] - value;
            const int32_t above = value - high[c];
            // `outside` is the gap to the cell's range, 0 within it; `across` reaches to the
            // range's farther end. For the range 16 to 31, value 40 gives 9 and 24, value 20 gives
            // 0 and 11.
            const int32_t outside = below > 0 ? below : above > 0 ? above : 0;
            const int32_t across = -below > -above ? -below : -above;
            near += weights[c] * outside * outside;
            far += weights[c] * across * across;
        }
        least[i] = near;
        bound = far < bound ? far : bound;
    }
    Candidate *list = pool.get() + used;
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The entry that set `bound` always passes, so a non-empty source gives a non-empty list.
        if (least[i] > bound)
            continue;
        Candidate candidate = from[i];
        candidate.least = least[i];
        uint32_t at = length++;
        // Insertion sort, needed even for a sorted coarse list, because least distances change
        // with the cell.
        while (at > 0 &&
               (list[at - 1].least > candidate.least ||
                (list[at - 1].least == candidate.least && list[at - 1].entry > candidate.entry))) {
            list[at] = list[at - 1];
            --at;
        }
        list[at] = candidate;
    }
    listed = {generation, used, length};
    used += length;
    return &listed;
}

int32_t GIF_SquaredNearest::search(int32_t red, int32_t green, int32_t blue, int32_t &distance)
{
    if (!pool)
        return scanAll(red, green, blue, distance);
    const int32_t coarseCell =
        ((red / coarseSide) * coarsePerChannel + green / coarseSide) * coarsePerChannel +
        blue / coarseSide;
    const Listed *around =
        listOf(coarse.get(), coarseCell, coarseSide, coarsePerChannel, everything, size);
    if (!around)
        return scanAll(red, green, blue, distance);
    const int32_t fineCell =
        ((red / fineSide) * finePerChannel + green / fineSide) * finePerChannel + blue / fineSide;
    // The fine list is written from `used` on, behind the coarse list it reads, so the two never
    // overlap.
    const Listed *listed = listOf(fine.get(), fineCell, fineSide, finePerChannel,
                                  pool.get() + around->first, around->length);
    if (!listed)
        return scanAll(red, green, blue, distance);
    const Candidate *list = pool.get() + listed->first;
    int32_t best = INT32_MAX;
    int32_t bestEntry = 1;
    // Sorted by least distance, entries in index order among equals: an
    // entry whose least distance exceeds the best cannot win or tie.
    for (uint32_t k = 0; k < listed->length; ++k) {
        const Candidate &c = list[k];
        if (c.least > best)
            break;
        const int32_t d =
            GIF_ColourDistance::of(red - c.colour[0], green - c.colour[1], blue - c.colour[2]);
        // The list runs by least distance, not index, so ties need the index test to match
        // scanAll().
        if (d < best || (d == best && c.entry < bestEntry)) {
            best = d;
            bestEntry = c.entry;
        }
    }
    distance = best;
    return bestEntry;
}

// Runs on a cache miss and overwrites whatever colour held the slot before.
int32_t GIF_SquaredNearest::remember(Remembered &slot, int32_t colour, int32_t &distance)
{
    const int32_t entry = search(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, distance);
    slot = {colour, entry, distance};
    return entry;
}
