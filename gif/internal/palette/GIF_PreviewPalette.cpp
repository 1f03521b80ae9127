#include "palette/GIF_PreviewPalette.h"

#include "base/GIF_ColourDistance.h"
#include "palette/GIF_SortedEntries.h"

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
    return ((int32_t(pixel[0]) >> shift) * side + (int32_t(pixel[1]) >> shift)) * side +
           (int32_t(pixel[2]) >> shift);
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
        double total = 0;
        for (int c = 0; c < 3; ++c)
            total += weights[c] * (double(sum[c]) * double(sum[c]));
        return total / double(count);
    }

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

GIF_PreviewPalette::GIF_PreviewPalette() = default;
GIF_PreviewPalette::~GIF_PreviewPalette() = default;

bool GIF_PreviewPalette::allocate()
{
    if (cells && moments)
        return true;
    cells.reset(new (std::nothrow) Cell[cellCount]);
    moments.reset(new (std::nothrow) Moments[momentCount]);
    if (!cells || !moments) {
        cells.reset();
        moments.reset();
        return false;
    }
    clear();
    return true;
}

void GIF_PreviewPalette::clear()
{
    if (cells)
        std::memset(static_cast<void *>(cells.get()), 0, sizeof(Cell) * size_t(cellCount));
    added = 0;
    occupied = 0;
}

bool GIF_PreviewPalette::add(const uint8_t *rgba, const uint8_t *chosen, int32_t width,
                             int32_t height)
{
    if (!allocate())
        return false;
    if (width <= 0 || height <= 0)
        return true;
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        if (chosen && chosen[i] == 0)
            continue;
        const uint8_t *pixel = rgba + 4 * i;
        Cell &cell = cells[size_t(cellOf(pixel))];
        if (cell.count++ == 0)
            ++occupied;
        for (int c = 0; c < 3; ++c)
            cell.sum[c] += pixel[c];
        cell.squares += uint64_t(GIF_ColourDistance::of(pixel[0], pixel[1], pixel[2]));
        ++added;
    }
    return true;
}

void GIF_PreviewPalette::cumulate()
{
    std::memset(static_cast<void *>(moments.get()), 0, sizeof(Moments) * size_t(momentCount));
    for (int32_t r = 0; r < side; ++r)
        for (int32_t g = 0; g < side; ++g)
            for (int32_t b = 0; b < side; ++b)
                moments[size_t(momentAt(r + 1, g + 1, b + 1))] =
                    cells[size_t((r * side + g) * side + b)];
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
    box.error = double(box.sums.squares) - box.sums.spread();
}

// Cuts `box` on the channel and at the cell where the halves' summed error is
// least (the first such cut on ties), keeping the lower half in `box`; false,
// with `box` unchanged, when every cut leaves a half empty.
bool GIF_PreviewPalette::split(Box &box, Box &upper) const
{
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
    if (pointRoom < occupied) {
        points.reset(new (std::nothrow) Point[size_t(occupied)]);
        pointRoom = points ? occupied : 0;
        if (!points)
            return false;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < cellCount; ++i) {
        const Cell &cell = cells[size_t(i)];
        if (cell.count == 0)
            continue;
        Point &point = points[size_t(count++)];
        for (int c = 0; c < 3; ++c)
            point.colour[c] = cell.mean(c);
        point.cell = i;
    }
    return true;
}

bool GIF_PreviewPalette::build(int32_t depth, int32_t passes, GIF_ColourTable &table,
                               int32_t &entries)
{
    std::memset(&table, 0, sizeof table);
    table.depth = depth;
    entries = 2;
    if (!allocate())
        return false;
    if (added == 0)
        return true;

    cumulate();
    const int32_t largest = (1 << depth) - 1;
    Box boxes[255];
    int32_t boxCount = 1;
    for (int c = 0; c < 3; ++c) {
        boxes[0].low[c] = 0;
        boxes[0].high[c] = side;
    }
    measure(boxes[0]);
    while (boxCount < largest) {
        int32_t worst = -1;
        for (int32_t i = 0; i < boxCount; ++i)
            if (boxes[i].error > 0 && (worst < 0 || boxes[i].error > boxes[worst].error))
                worst = i;
        if (worst < 0)
            break;
        if (split(boxes[worst], boxes[boxCount]))
            ++boxCount;
        else
            boxes[worst].error = -1;
    }
    for (int32_t i = 0; i < boxCount; ++i) {
        table.red[i + 1] = boxes[i].sums.mean(0);
        table.green[i + 1] = boxes[i].sums.mean(1);
        table.blue[i + 1] = boxes[i].sums.mean(2);
    }
    entries = boxCount + 1;

    if (passes > 0 && !gatherPoints())
        return false;
    GIF_SortedEntries search;
    for (int32_t pass = 0; pass < passes; ++pass) {
        Moments clusters[256];
        std::memset(static_cast<void *>(clusters), 0, sizeof clusters);
        search.reset(table, entries);
        for (int32_t i = 0; i < occupied; ++i) {
            int32_t distance = 0;
            const Point &point = points[size_t(i)];
            clusters[search.find(point.colour, distance)] += cells[size_t(point.cell)];
        }
        for (int32_t entry = 1; entry < entries; ++entry) {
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

uint64_t GIF_PreviewPalette::error(const GIF_ColourTable &table, int32_t entries) const
{
    if (added == 0 || !cells)
        return 0;
    GIF_SortedEntries search;
    search.reset(table, entries);
    const uint8_t *channels[3] = {table.red, table.green, table.blue};
    uint64_t total = 0;
    for (int32_t i = 0; i < cellCount; ++i) {
        const Cell &cell = cells[size_t(i)];
        if (cell.count == 0)
            continue;
        int32_t mean[3];
        for (int c = 0; c < 3; ++c)
            mean[c] = cell.mean(c);
        int32_t distance = 0;
        const int32_t entry = search.find(mean, distance);
        // Σ w (p - e)^2 over the cell's pixels, from its sums: the squares,
        // less twice the cross terms, plus count times the entry's own.
        uint64_t cross = 0;
        uint64_t own = 0;
        for (int c = 0; c < 3; ++c) {
            const uint64_t value = channels[c][entry];
            cross += uint64_t(weights[c]) * value * cell.sum[c];
            own += uint64_t(weights[c]) * value * value;
        }
        total += cell.squares + cell.count * own - 2 * cross;
    }
    return total;
}
