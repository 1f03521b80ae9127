#pragma once

#include "GIF_ColourTable.h"

#include <cstdint>
#include <memory>

// The preview method's colour table of a frame: a histogram of the frame's
// colours at five bits a channel, cut into boxes by repeatedly splitting the
// box of largest squared error (GIF_ColourDistance) where the two halves'
// summed error is least, then refined by Lloyd passes over the histogram's
// cells, each cell a point at its pixels' mean weighted by their count.
// Unlike the median cut, which gives every box the same number of pixels,
// this spends entries where the error is, so sparse colours (highlights,
// small saturated objects, the ends of gradients) get their own.
//
// Owns its memory, taken at the first add() or allocate(); one object per
// thread. Not copyable.
class GIF_PreviewPalette {
public:
    GIF_PreviewPalette();
    ~GIF_PreviewPalette();
    GIF_PreviewPalette(const GIF_PreviewPalette &) = delete;
    GIF_PreviewPalette &operator=(const GIF_PreviewPalette &) = delete;

    // Takes the memory now; false when it cannot be had.
    bool allocate();

    // Starts a frame's histogram.
    void clear();

    // Adds the pixels of a width x height RGBA frame (bytes 0-2 read) whose
    // byte in `chosen` (width * height bytes, one per pixel; null: every
    // pixel) is not 0. False, with nothing added, when memory cannot be had.
    bool add(const uint8_t *rgba, const uint8_t *chosen, int32_t width, int32_t height);

    // Fits entries 1 .. 2^depth - 1 of `table` to the pixels added with
    // `passes` Lloyd passes (0 or more); entry 0 stays black, the transparent
    // entry. `entries` gets how many entries are in use counting entry 0:
    // 2 .. 2^depth, fewer than 2^depth when the pixels fall into fewer
    // histogram cells, so that a smaller table may be written. Entries from
    // `entries` on, and splitChannel and splitValue, are zero. With no pixel
    // added: one black entry, `entries` 2. Deterministic. False when memory
    // cannot be had.
    bool build(int32_t depth, int32_t passes, GIF_ColourTable &table, int32_t &entries);

    // The added pixels' total GIF_ColourDistance to entries 1 .. entries - 1
    // of `table` (2 .. 256 entries), each histogram cell's pixels all given
    // the entry nearest to their mean, so that a previous frame's table can
    // be weighed against a fresh one. 0 with no pixel added.
    uint64_t error(const GIF_ColourTable &table, int32_t entries) const;

    // Histogram cells a channel: 2^6. Against 2^5, 0.9 dB more on a
    // photograph (43.3 against 42.4 dB at 640 x 360) for 2.7 against 1.0 ms
    // a frame, and 21 MB of histogram and moments against 2.7 MB.
    static const int32_t side = 64;

private:
    struct Cell;
    struct Moments;
    struct Box;
    struct Point;

    void cumulate();
    Moments momentsOf(const Box &box) const;
    void measure(Box &box) const;
    bool split(Box &box, Box &upper) const;
    bool gatherPoints();

    std::unique_ptr<Cell[]> cells;
    std::unique_ptr<Moments[]> moments;
    std::unique_ptr<Point[]> points;
    int32_t pointRoom = 0;
    int32_t occupied = 0;  // cells holding a pixel
    int64_t added = 0;
};
