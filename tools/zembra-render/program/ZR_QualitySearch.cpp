/*
 * Tries the highest quality first, then bisects the range below it, moving up after a file that
 * fits and down after one that does not.
 */
#include "ZR_QualitySearch.h"

bool ZR_searchQuality(int32_t highest, uint64_t limit, const ZR_QualityTrial &trial,
                      ZR_QualityFit &fit)
{
    fit = ZR_QualityFit();
    uint64_t bytes = 0;
    if (!trial(highest, bytes))
        return false;
    if (bytes <= limit) {
        fit.fits = true;
        fit.quality = highest;
        return true;
    }
    fit.lowestTried = highest;
    fit.lowestBytes = bytes;
    int32_t low = 1;
    int32_t high = highest - 1;
    // Counts from 1 because the trial at highest is already spent, leaving six here; with highest
    // 1 the range is empty and none run.
    for (int trials = 1; low <= high && trials < ZR_maxFitEncodes - 1; ++trials) {
        const int32_t middle = low + (high - low) / 2;
        if (!trial(middle, bytes))
            return false;
        if (bytes <= limit) {
            fit.fits = true;
            fit.quality = middle;
            low = middle + 1;
        } else {
            fit.lowestTried = middle;
            fit.lowestBytes = bytes;
            high = middle - 1;
        }
    }
    return true;
}
