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
// Beside the histogram, the frame's exact colours are counted: a frame of no
// more colours than entries gets exactly those; otherwise colours that each
// cover a large share of the pixels (a screen's flat areas, which a cell
// would average with its neighbours within four levels) are pinned when
// that saves more than the entry they take: each has an entry of its own,
// equal to it, which the passes do not move, and the rest of the pixels
// share the other entries.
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

    // Histogram cells a channel: 2^6. Against 2^5, 0.9 dB more on a
    // photograph (43.3 against 42.4 dB at 640 x 360) for 2.7 against 1.0 ms
    // a frame, and 21 MB of histogram and moments against 2.7 MB.
    static const int32_t side = 64;

    // The frame's colours are counted exactly up to fewLimit, the most a
    // table holds; beyond, only the pixels in runs of at least runMinimum of
    // a colour along rows: a screen's flat areas, which are what pins are
    // for, and a photograph then pays a probe only where such a run starts.
    // The screen recording's table is the same when every pixel is counted;
    // the photo pan 640 x 360 pays 1.0 to 1.2 ms a frame more for its
    // palette (about 3 % of its encoding), against 1.4 ms for every pixel.
    // In colourSlots slots, of which a half at most are taken: past half
    // full, linear probing's misses grow long (2.5 probes at a half, 8.5 at
    // three quarters).
    static const int32_t fewLimit = 255;
    static const int32_t runMinimum = 4;
    static const int32_t colourSlots = 1 << 14;
    static const int32_t colourLimit = colourSlots / 2;

    // A colour may be pinned when it covers at least 1 / pinShare of the
    // pixels added, and is when its pixels lose more to the table without it
    // than the entry it takes from the boxes saves; at most half the entries
    // are pinned, beside those the boxes could not use. On the screen
    // recording, candidates down to 1 / 1000 of the pixels gave no pin.
    static const int32_t pinShare = 20000;
    // A pin's loss is measured against the boxes before the Lloyd passes,
    // which lessen it; on the photo pan, pins that lost up to 1.3 times what
    // their entry saved gained nothing and cost a second histogram pass, and
    // on the screen recording a margin of 1 against 2 gave 0.03 dB more and
    // a worse butteraugli distance (3.34 against 3.07).
    static constexpr double pinMargin = 2;

private:
    struct Cell;
    struct Moments;
    struct Box;
    struct Point;
    struct Slot {
        uint32_t key;  // the colour 0xRRGGBB plus 1; 0: empty
        uint32_t count;
    };
    struct Pin {
        uint32_t key;
        uint32_t count;
        uint64_t gain;  // its pixels' distance to the table without it
    };

    void cumulate();
    Moments momentsOf(const Box &box) const;
    void measure(Box &box) const;
    bool split(Box &box, Box &upper) const;
    bool gatherPoints();
    static Slot *slotOf(Slot *table, int32_t bits, uint32_t key, int32_t &count, int32_t limit);
    void countFew(uint32_t key);
    void buildExact(GIF_ColourTable &table, int32_t &entries) const;
    int32_t splitBoxes(Box *boxes, int32_t room, double *gains) const;
    void choosePins(int32_t largest, const GIF_ColourTable &table, int32_t entries, double *gains,
                    int32_t splits);
    void movePins(bool out);

    std::unique_ptr<Cell[]> cells;
    std::unique_ptr<Moments[]> moments;
    std::unique_ptr<Point[]> points;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<Pin[]> pins;  // the last build()'s first, by gain then colour
    int32_t pointRoom = 0;
    int32_t pointCount = 0;
    int32_t occupied = 0;  // cells holding a pixel
    int64_t added = 0;
    static const int32_t fewBits = 9;
    static const int32_t fewSlots = 1 << fewBits;
    Slot few[fewSlots];  // every colour, while there are few
    int32_t fewCount = 0;
    bool many = false;        // more than fewLimit colours
    uint32_t fewKey = 0;      // the last pixel's colour
    Slot *fewSlot = nullptr;  // its slot in `few`
    int32_t runColours = 0;   // colours in `slots`
    uint32_t runKey = 0;      // the last chosen pixel's colour, 0 after one not chosen
    Slot *runSlot = nullptr;  // its run's slot, once counted
    int32_t runLength = 0;    // pixels of that colour in a row so far
    int32_t pinCount = 0;
    bool pinsOut = false;  // pins' pixels taken out of the cells
};
