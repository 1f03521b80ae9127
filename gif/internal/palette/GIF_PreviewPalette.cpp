/*
 * Turns the pixels of one or more images into a colour table. Adding pixels fills a coarse
 * histogram of sums and, beside it, hash tables of single colours. Building returns the exact
 * colours when they fit the table. Otherwise it cuts the histogram into boxes, gives some entries
 * to frequent colours that the boxes serve badly, cuts the rest again without those pixels, and
 * refines the box entries by Lloyd passes. The pinned pixels stay out of the histogram after a
 * build, so the next add or build puts them back first.
 */
#include "palette/GIF_PreviewPalette.h"

#include "base/GIF_ColourDistance.h"
#include "palette/GIF_SortedEntries.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const int32_t side = GIF_PreviewPalette::side;
const int32_t shift = 2;  // 8 bits down to the histogram's 6
const int32_t cellCount = side * side * side;
// The cumulative tables carry a zero plane below each channel's first cell.
const int32_t span = side + 1;
const int32_t momentCount = span * span * span;

const int32_t weights[3] = {GIF_ColourDistance::redWeight, GIF_ColourDistance::greenWeight,
                            GIF_ColourDistance::blueWeight};

inline int32_t cellOf(const uint8_t *pixel)
{
    // With side 64, the pixel (255, 128, 4) gives 63, 32 and 1, hence cell (63 * 64 + 32) * 64 + 1
    // = 260097. Colours that differ only in the low two bits of a channel share a cell.
    return ((int32_t(pixel[0]) >> shift) * side + (int32_t(pixel[1]) >> shift)) * side +
           (int32_t(pixel[2]) >> shift);
}

const int32_t slotBits = 14;
// slotOf wraps its probe with a mask of 2^bits - 1, so the table must have exactly that many
// slots.
static_assert(GIF_PreviewPalette::colourSlots == 1 << slotBits, "slots are a power of two");

inline uint32_t keyOf(const uint8_t *pixel)
{
    // The 1 added keeps 0 free to mean an empty slot or no current run: black has key 1. Keys sort
    // by red, then green, then blue.
    return ((uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[2]) + 1;
}

inline void colourOf(uint32_t key, uint8_t colour[3])
{
    const uint32_t value = key - 1;
    colour[0] = uint8_t(value >> 16);
    colour[1] = uint8_t(value >> 8);
    colour[2] = uint8_t(value);
}

inline int32_t momentAt(int32_t r, int32_t g, int32_t b) { return (r * span + g) * span + b; }

}  // namespace

// Sums over a set of pixels: their count, their channels, and their
// distances from black. Unsigned, so that the differences of cumulative sums
// wrap back to the true, non-negative box sums.
struct GIF_PreviewPalette::Moments {
    uint64_t count;
    uint64_t sum[3];
    uint64_t squares;

    void operator+=(const Moments &o)
    {
        count += o.count;
        for (int c = 0; c < 3; ++c)
            sum[c] += o.sum[c];
        squares += o.squares;
    }
    void operator-=(const Moments &o)
    {
        count -= o.count;
        for (int c = 0; c < 3; ++c)
            sum[c] -= o.sum[c];
        squares -= o.squares;
    }

    // Σ weight * sum^2 / count: what the squares lose to the mean.
    double spread() const
    {
        if (count == 0)
            return 0;
        // The sums are squared as doubles because the square can pass 64 bits: about 17 million
        // pixels of value 255 are enough.
        double total = 0;
        for (int c = 0; c < 3; ++c)
            total += weights[c] * (double(sum[c]) * double(sum[c]));
        return total / double(count);
    }

    // Rounds to nearest, halves up: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4. The count must
    // not be 0, so callers skip empty sets first.
    uint8_t mean(int c) const { return uint8_t((sum[c] + count / 2) / count); }
};

struct GIF_PreviewPalette::Cell : GIF_PreviewPalette::Moments {};

// Cells [low, high) on each channel.
struct GIF_PreviewPalette::Box {
    int32_t low[3];
    int32_t high[3];
    Moments sums;
    double error;  // summed distance to the mean; below 0 once known unsplittable
};

struct GIF_PreviewPalette::Point {
    int32_t colour[3];
    int32_t cell;
};

// Defined here, where Moments, Cell and Point are complete types, since the arrays of them are
// deleted through the members.
GIF_PreviewPalette::GIF_PreviewPalette() = default;
GIF_PreviewPalette::~GIF_PreviewPalette() = default;

bool GIF_PreviewPalette::allocate()
{
    // Later calls return here without clearing, so what earlier adds counted survives.
    if (cells && moments && slots && pins)
        return true;
    cells.reset(new (std::nothrow) Cell[cellCount]);
    moments.reset(new (std::nothrow) Moments[momentCount]);
    slots.reset(new (std::nothrow) Slot[colourSlots]);
    pins.reset(new (std::nothrow) Pin[pinShare]);
    // All or nothing: one failed allocation releases the others, so the rest of the code can take
    // the arrays as all present or all absent.
    if (!cells || !moments || !slots || !pins) {
        cells.reset();
        moments.reset();
        slots.reset();
        pins.reset();
        return false;
    }
    clear();
    return true;
}

void GIF_PreviewPalette::clear()
{
    // The cumulative sums need no clearing here, as cumulate zeroes them before each use. The
    // arrays themselves are kept for the next images.
    if (cells)
        std::memset(static_cast<void *>(cells.get()), 0, sizeof(Cell) * size_t(cellCount));
    if (slots)
        std::memset(static_cast<void *>(slots.get()), 0, sizeof(Slot) * size_t(colourSlots));
    added = 0;
    occupied = 0;
    std::memset(static_cast<void *>(few), 0, sizeof few);
    fewCount = 0;
    many = false;
    fewKey = 0;
    fewSlot = nullptr;
    runColours = 0;
    runKey = 0;
    runSlot = nullptr;
    runLength = 0;
    pinCount = 0;
    pinsOut = false;
}

// The slot of `key` in `table` of 2^bits slots by linear probing from a
// multiplicative hash, taken if new while `count` is below `limit`; null when
// it is new and the table is full.
GIF_PreviewPalette::Slot *GIF_PreviewPalette::slotOf(Slot *table, int32_t bits, uint32_t key,
                                                     int32_t &count, int32_t limit)
{
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    // The top bits of the 32-bit product choose the first slot: key 1 with 14 bits starts at
    // 2654435761 >> 18 = 10125.
    uint32_t at = (key * 2654435761u) >> (32 - bits);
    // The loop ends at the key or at an empty slot, so `limit` has to stay below the table's size.
    // Entries are neither moved nor removed, which lets callers keep the returned pointer until
    // the table is cleared.
    while (table[at].key != 0) {
        if (table[at].key == key)
            return &table[at];
        at = (at + 1) & mask;
    }
    // Tested after the search, so a colour already in the table is still found when the table is
    // full.
    if (count >= limit)
        return nullptr;
    ++count;
    table[at].key = key;
    return &table[at];
}

void GIF_PreviewPalette::countFew(uint32_t key)
{
    // A repeated colour reuses the last slot without hashing. The initial fewKey of 0 matches no
    // colour, so the first pixel always looks its slot up.
    if (key != fewKey) {
        fewKey = key;
        fewSlot = slotOf(few, fewBits, key, fewCount, fewLimit);
        // The first colour without a slot sets `many`, and add then stops calling this until
        // clear. While `many` is false, `few` therefore holds the full pixel count of each colour
        // seen.
        many = fewSlot == nullptr;
    }
    if (fewSlot)
        ++fewSlot->count;
}

bool GIF_PreviewPalette::add(const uint8_t *rgba, const uint8_t *chosen, int32_t width,
                             int32_t height)
{
    if (!allocate())
        return false;
    if (width <= 0 || height <= 0)
        return true;
    if (pinsOut)
        movePins(false);
    const int64_t count = int64_t(width) * height;
    int64_t taken = 0;
    for (int64_t i = 0; i < count; ++i) {
        // A null `chosen` takes every pixel; otherwise a zero byte leaves its pixel out of all
        // counts.
        if (chosen && chosen[i] == 0)
            continue;
        const uint8_t *pixel = rgba + 4 * i;
        Cell &cell = cells[size_t(cellOf(pixel))];
        // `occupied` must equal the number of cells with a non-zero count, because gatherPoints
        // sizes its array by it.
        if (cell.count++ == 0)
            ++occupied;
        for (int c = 0; c < 3; ++c)
            cell.sum[c] += pixel[c];
        cell.squares += uint64_t(GIF_ColourDistance::of(pixel[0], pixel[1], pixel[2]));
        ++taken;
    }
    // The colours apart, the run in locals and its length counted without a
    // branch: a photograph's runs are short and unforeseeable.
    uint32_t key = runKey;
    int32_t length = runLength;
    Slot *slot = runSlot;
    for (int64_t i = 0; i < count; ++i) {
        if (chosen && chosen[i] == 0) {
            // A pixel left out ends the run: no colour has key 0, so the next chosen pixel starts
            // again at length 1.
            key = 0;
            continue;
        }
        const uint32_t colour = keyOf(rgba + 4 * i);
        if (!many)
            countFew(colour);
        length = colour == key ? length + 1 : 1;
        key = colour;
        if (length < runMinimum)
            continue;
        // Nothing is recorded until a run is long enough, then its earlier pixels are counted at
        // once. With a minimum of 4, a run of 6 adds 4, 1 and 1, and a run of 3 adds nothing. If
        // the table has no room, `slot` is null and the whole run goes uncounted.
        if (length == runMinimum) {
            slot = slotOf(slots.get(), slotBits, colour, runColours, colourLimit);
            if (slot)
                slot->count += uint32_t(runMinimum);
        } else if (slot) {
            ++slot->count;
        }
    }
    added += taken;
    // The run is kept across calls, so one that reaches the end of this image goes on in the next.
    runKey = key;
    runLength = length;
    runSlot = slot;
    return true;
}

void GIF_PreviewPalette::cumulate()
{
    std::memset(static_cast<void *>(moments.get()), 0, sizeof(Moments) * size_t(momentCount));
    // Each cell goes one step up on each channel, leaving the planes at index 0 zero. Boxes that
    // start at cell 0 then need no special case.
    for (int32_t r = 0; r < side; ++r)
        for (int32_t g = 0; g < side; ++g)
            for (int32_t b = 0; b < side; ++b)
                moments[size_t(momentAt(r + 1, g + 1, b + 1))] =
                    cells[size_t((r * side + g) * side + b)];
    // One running sum per channel. On a single line, cells 2, 3, 4 become 0, 2, 5, 9. After all
    // three passes, the entry at (r, g, b) sums the cells below r, g and b.
    for (int32_t r = 1; r < span; ++r)
        for (int32_t g = 1; g < span; ++g)
            for (int32_t b = 1; b < span; ++b)
                moments[size_t(momentAt(r, g, b))] += moments[size_t(momentAt(r, g, b - 1))];
    for (int32_t r = 1; r < span; ++r)
        for (int32_t g = 1; g < span; ++g)
            for (int32_t b = 1; b < span; ++b)
                moments[size_t(momentAt(r, g, b))] += moments[size_t(momentAt(r, g - 1, b))];
    for (int32_t r = 1; r < span; ++r)
        for (int32_t g = 1; g < span; ++g)
            for (int32_t b = 1; b < span; ++b)
                moments[size_t(momentAt(r, g, b))] += moments[size_t(momentAt(r - 1, g, b))];
}

GIF_PreviewPalette::Moments GIF_PreviewPalette::momentsOf(const Box &box) const
{
    const int32_t *l = box.low;
    const int32_t *h = box.high;
    // Inclusion and exclusion over the box's eight corners, at the same cost for any box size. On
    // one channel with sums 0, 2, 5, 9, the box [1, 3) is 5 - 0 less the 2 - 0 below it, so 3.
    Moments m = moments[size_t(momentAt(h[0], h[1], h[2]))];
    m -= moments[size_t(momentAt(l[0], h[1], h[2]))];
    m -= moments[size_t(momentAt(h[0], l[1], h[2]))];
    m -= moments[size_t(momentAt(h[0], h[1], l[2]))];
    m += moments[size_t(momentAt(l[0], l[1], h[2]))];
    m += moments[size_t(momentAt(l[0], h[1], l[2]))];
    m += moments[size_t(momentAt(h[0], l[1], l[2]))];
    m -= moments[size_t(momentAt(l[0], l[1], l[2]))];
    return m;
}

void GIF_PreviewPalette::measure(Box &box) const
{
    box.sums = momentsOf(box);
    // The squares are the summed distance to black; taking off the spread leaves the summed
    // distance to the box's unrounded mean.
    box.error = double(box.sums.squares) - box.sums.spread();
}

// Cuts `box` on the channel and at the cell where the halves' summed error is
// least (the first such cut on ties), keeping the lower half in `box`; false,
// with `box` unchanged, when every cut leaves a half empty.
bool GIF_PreviewPalette::split(Box &box, Box &upper) const
{
    // The squares of the two halves add up to the same total wherever the cut falls, so the
    // largest summed spread means the least summed error. A spread is not negative, so -1 loses to
    // the first valid cut.
    double bestSpread = -1;
    int bestChannel = -1;
    int32_t bestCut = 0;
    for (int c = 0; c < 3; ++c) {
        Box lower = box;
        for (int32_t cut = box.low[c] + 1; cut < box.high[c]; ++cut) {
            lower.high[c] = cut;
            const Moments below = momentsOf(lower);
            if (below.count == 0)
                continue;
            // Once the lower half holds all the pixels, further cuts on this channel would too.
            // With cell counts 0, 5, 0, 3, cut 1 is skipped as empty, and cuts 2 and 3 tie, so 2
            // is kept.
            if (below.count == box.sums.count)
                break;
            Moments above = box.sums;
            above -= below;
            const double spread = below.spread() + above.spread();
            if (spread > bestSpread) {
                bestSpread = spread;
                bestChannel = c;
                bestCut = cut;
            }
        }
    }
    if (bestChannel < 0)
        return false;
    // The copy comes before box.high changes, so that the upper half keeps the old upper bound.
    upper = box;
    box.high[bestChannel] = bestCut;
    upper.low[bestChannel] = bestCut;
    measure(box);
    measure(upper);
    return true;
}

// The occupied cells as Lloyd's points; false when their room cannot be had.
bool GIF_PreviewPalette::gatherPoints()
{
    // The array only grows, and is reused when its room suffices.
    if (pointRoom < occupied) {
        points.reset(new (std::nothrow) Point[size_t(occupied)]);
        pointRoom = points ? occupied : 0;
        if (!points)
            return false;
    }
    pointCount = 0;
    for (int32_t i = 0; i < cellCount; ++i) {
        const Cell &cell = cells[size_t(i)];
        if (cell.count == 0)
            continue;
        Point &point = points[size_t(pointCount++)];
        // Lloyd's search sees each cell as one colour, its rounded mean; the cell index leads back
        // to the full sums.
        for (int c = 0; c < 3; ++c)
            point.colour[c] = cell.mean(c);
        point.cell = i;
    }
    return true;
}

// Entries 1 .. fewCount: the colours in ascending order.
void GIF_PreviewPalette::buildExact(GIF_ColourTable &table, int32_t &entries) const
{
    uint32_t keys[255];
    int32_t count = 0;
    for (const Slot &slot : few)
        if (slot.key != 0)
            keys[count++] = slot.key;
    std::sort(keys, keys + count);
    // Entry 0 is left as it is, so n colours fill entries 1 to n and `entries` becomes n + 1. The
    // caller ensures that n is at most 255.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t colour[3];
        colourOf(keys[i], colour);
        table.red[i + 1] = colour[0];
        table.green[i + 1] = colour[1];
        table.blue[i + 1] = colour[2];
    }
    entries = count + 1;
}

// Of the colours that cover a pinShare-th of the pixels each, the commonest
// pinShare, those whose pixels lose most to `table`'s nearest entry (entries
// 1 .. entries - 1), as many as each lose more than the entry they would take
// from the boxes saves: by `gains`, the error that each of the boxes' splits
// saved (splits of them), an entry the boxes could not use saving none.
void GIF_PreviewPalette::choosePins(int32_t largest, const GIF_ColourTable &table, int32_t entries,
                                    double *gains, int32_t splits)
{
    GIF_SortedEntries search;
    search.reset(table, entries);
    const Slot *source = many ? slots.get() : few;
    const int32_t sourceSlots = many ? colourSlots : fewSlots;
    int32_t count = 0;
    for (int32_t i = 0; i < sourceSlots; ++i) {
        const Slot &slot = source[i];
        // The recorded counts add up to no more than `added`, so at most pinShare colours pass and
        // `pins` has room for them.
        if (slot.key == 0 || int64_t(slot.count) * pinShare < added)
            continue;
        uint8_t colour[3];
        colourOf(slot.key, colour);
        const int32_t query[3] = {colour[0], colour[1], colour[2]};
        int32_t distance = 0;
        search.find(query, distance);
        // A colour that already has its exact entry gains nothing from a pin.
        if (distance > 0)
            pins[size_t(count++)] = {slot.key, slot.count,
                                     uint64_t(slot.count) * uint64_t(distance)};
    }
    std::sort(pins.get(), pins.get() + count, [](const Pin &a, const Pin &b) {
        // Ties are broken by key, so the order does not depend on where the hash put the colours.
        return a.gain > b.gain || (a.gain == b.gain && a.key < b.key);
    });
    // Ascending, so that pins take the entries of the least useful splits first.
    std::sort(gains, gains + splits);
    const int32_t unused = largest - (entries - 1);
    // With largest 7 and 5 boxes, `unused` is 2 and the cap is min(7 / 2 + 2, 6) = 5. At least one
    // entry is left to the boxes.
    const int32_t most = std::min(count, std::min(largest / 2 + unused, largest - 1));
    pinCount = 0;
    while (pinCount < most) {
        const int32_t taken = pinCount - unused;
        // Continuing that example, the first two pins use spare entries and cost 0, while the
        // third must gain more than pinMargin times gains[0]. Past the last split, -1 ends the
        // loop.
        const double saved = taken < 0 ? 0 : taken < splits ? gains[taken] : -1;
        if (saved < 0 || double(pins[size_t(pinCount)].gain) <= pinMargin * saved)
            break;
        ++pinCount;
    }
}

// Takes the pins' pixels out of their cells (`out`) or puts them back.
void GIF_PreviewPalette::movePins(bool out)
{
    for (int32_t i = 0; i < pinCount; ++i) {
        uint8_t colour[3];
        colourOf(pins[size_t(i)].key, colour);
        Moments pixels;
        // The pin's own copy of the count is used, so removal and return cancel exactly. It cannot
        // exceed the pixels of this colour in the cell, so the subtraction leaves no negative
        // count.
        pixels.count = pins[size_t(i)].count;
        for (int c = 0; c < 3; ++c)
            pixels.sum[c] = pixels.count * colour[c];
        pixels.squares =
            pixels.count * uint64_t(GIF_ColourDistance::of(colour[0], colour[1], colour[2]));
        Cell &cell = cells[size_t(cellOf(colour))];
        if (out) {
            cell -= pixels;
            // Emptiness is tested after the subtraction here but before the addition below, which
            // keeps `occupied` in step both ways.
            occupied -= cell.count == 0 ? 1 : 0;
        } else {
            occupied += cell.count == 0 ? 1 : 0;
            cell += pixels;
        }
    }
    pinsOut = out;
}

// Splits the box of largest error until there are `room` boxes or none can
// be split; `gains` gets what each split saved. The number of boxes.
int32_t GIF_PreviewPalette::splitBoxes(Box *boxes, int32_t room, double *gains) const
{
    for (int c = 0; c < 3; ++c) {
        boxes[0].low[c] = 0;
        boxes[0].high[c] = side;
    }
    measure(boxes[0]);
    // When the pins have taken all the pixels, there is no box at all and the result is 0.
    int32_t boxCount = boxes[0].sums.count > 0 ? 1 : 0;
    while (boxCount < room) {
        int32_t worst = -1;
        for (int32_t i = 0; i < boxCount; ++i)
            if (boxes[i].error > 0 && (worst < 0 || boxes[i].error > boxes[worst].error))
                worst = i;
        if (worst < 0)
            break;
        const double before = boxes[worst].error;
        if (split(boxes[worst], boxes[boxCount])) {
            gains[boxCount - 1] = before - boxes[worst].error - boxes[boxCount].error;
            ++boxCount;
        } else {
            // A box can have an error and still be confined to one cell, such as reds 8 and 11,
            // both in cell 2. Marking it keeps the loop from choosing it again.
            boxes[worst].error = -1;
        }
    }
    return boxCount;
}

bool GIF_PreviewPalette::build(int32_t depth, int32_t passes, GIF_ColourTable &table,
                               int32_t &entries)
{
    std::memset(&table, 0, sizeof table);
    table.depth = depth;
    // Without pixels, the table stays black with entry 1 in use.
    entries = 2;
    if (!allocate())
        return false;
    if (added == 0)
        return true;
    // Depth 8 gives 255 colours, entries 1 to 255. The local arrays are sized for that, so `depth`
    // must not exceed 8.
    const int32_t largest = (1 << depth) - 1;
    // Must come before pinCount is reset, since movePins needs the old pins to restore the cells.
    if (pinsOut)
        movePins(false);
    pinCount = 0;
    if (!many && fewCount <= largest) {
        buildExact(table, entries);
        return true;
    }

    cumulate();
    Box boxes[255];
    double gains[255];
    int32_t boxCount = splitBoxes(boxes, largest, gains);
    // Reads pinCount when called: the first call fills from entry 1, the second from the entry
    // after the pins.
    const auto setBoxes = [&] {
        for (int32_t i = 0; i < boxCount; ++i) {
            table.red[pinCount + i + 1] = boxes[i].sums.mean(0);
            table.green[pinCount + i + 1] = boxes[i].sums.mean(1);
            table.blue[pinCount + i + 1] = boxes[i].sums.mean(2);
        }
        entries = pinCount + boxCount + 1;
    };
    setBoxes();
    choosePins(largest, table, entries, gains, boxCount - 1);
    if (pinCount > 0) {
        movePins(true);
        for (int32_t i = 0; i < pinCount; ++i) {
            uint8_t colour[3];
            colourOf(pins[size_t(i)].key, colour);
            table.red[i + 1] = colour[0];
            table.green[i + 1] = colour[1];
            table.blue[i + 1] = colour[2];
        }
        // The first cumulative sums still include the pinned pixels, so they are made again before
        // the second cut.
        cumulate();
        boxCount = splitBoxes(boxes, largest - pinCount, gains);
        // The second cut may give fewer colours than the first, whose leftovers would otherwise
        // remain in the entries behind.
        std::memset(table.red + pinCount + 1, 0, size_t(255 - pinCount));
        std::memset(table.green + pinCount + 1, 0, size_t(255 - pinCount));
        std::memset(table.blue + pinCount + 1, 0, size_t(255 - pinCount));
        setBoxes();
    }

    // Gathered after the pins are out, so their pixels do not pull on the other entries. On
    // failure the table already holds the colours of the boxes.
    if (passes > 0 && !gatherPoints())
        return false;
    GIF_SortedEntries search;
    for (int32_t pass = 0; pass < passes; ++pass) {
        Moments clusters[256];
        std::memset(static_cast<void *>(clusters), 0, sizeof clusters);
        // Each pass moves entries, so the search is set up anew.
        search.reset(table, entries);
        for (int32_t i = 0; i < pointCount; ++i) {
            int32_t distance = 0;
            const Point &point = points[size_t(i)];
            // Adds the cell's full sums, not its rounded colour, so rounding does not build up in
            // the means.
            clusters[search.find(point.colour, distance)] += cells[size_t(point.cell)];
        }
        // Pins take part in the search but keep their exact colour. An entry that attracted no
        // cell keeps its colour too, which also avoids dividing by 0.
        for (int32_t entry = pinCount + 1; entry < entries; ++entry) {
            const Moments &cluster = clusters[entry];
            if (cluster.count == 0)
                continue;
            table.red[entry] = cluster.mean(0);
            table.green[entry] = cluster.mean(1);
            table.blue[entry] = cluster.mean(2);
        }
    }
    return true;
}
