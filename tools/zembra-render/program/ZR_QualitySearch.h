#pragma once

#include <cstdint>
#include <functional>

// The encodes that --max-bytes may make, the file's own included: one at
// the highest quality asked for; when that does not fit, up to six halvings
// of the qualities below it, which are enough to come down from 99 to 1
// when none fits (50, 25, 12, 6, 3, 1) and settle the best that fits to
// within a quality or two of it; then the file's own at the quality found.
// Each encode reads the frames again, so the bound is what a render to a
// size limit may cost: eight renders' time at the most, two when the
// highest fits.
constexpr int ZR_maxFitEncodes = 8;

// What a search found.
struct ZR_QualityFit {
    // Whether a quality's file fit.
    bool fits = false;
    // The best quality found whose file fit.
    int32_t quality = 0;
    // Without a fit, the lowest quality tried (1, unless the highest asked
    // for is lower) and its file's bytes.
    int32_t lowestTried = 0;
    uint64_t lowestBytes = 0;
};

// Encodes at the quality, giving its file's bytes; false when the encode
// failed, which ends the search.
using ZR_QualityTrial = std::function<bool(int32_t quality, uint64_t &bytes)>;

// The best quality from 1 to highest whose file has at most limit bytes, by
// bisection over the qualities, the first trial at highest, at most
// ZR_maxFitEncodes - 1 trials (the file's own encode is the last). A file
// is taken to grow with the quality; where it does not, the quality found
// fits but a better one may too. False when a trial failed.
bool ZR_searchQuality(int32_t highest, uint64_t limit, const ZR_QualityTrial &trial,
                      ZR_QualityFit &fit);
