#include "ROP_ZembraPlayback.h"

#include <GIF_Limits.h>

#include <cmath>

namespace {

const double largestDelay = GIF_maxDelay;

// The frame's place on a clock of hundredths from the first frame.
double hundredths(fpreal time, fpreal first)
{
    return std::floor((time - first) * 100.0 + 0.5);
}

}  // namespace

ROP_ZembraPlayback::Mode ROP_ZembraPlayback::fromMenu(exint index)
{
    if (index == loop || index == once)
        return static_cast<Mode>(index);
    return none;
}

std::vector<int32> ROP_ZembraPlayback::sceneRateDelays(const std::vector<fpreal> &times)
{
    bool capped = false;
    return sceneRateDelays(times, capped);
}

std::vector<int32> ROP_ZembraPlayback::sceneRateDelays(const std::vector<fpreal> &times,
                                                       bool &capped)
{
    capped = false;
    const std::size_t count = times.size();
    std::vector<int32> delays(count, smallestDelay);
    if (count < 2)
        return delays;
    const fpreal first = times[0];
    const fpreal lastSpacing = times[count - 1] - times[count - 2];
    for (std::size_t k = 0; k < count; ++k) {
        const fpreal next = k + 1 < count ? times[k + 1] : times[k] + lastSpacing;
        const double delay = hundredths(next, first) - hundredths(times[k], first);
        // A time that goes backwards or is not a number gets the shortest
        // delay rather than none.
        if (delay > largestDelay) {
            delays[k] = int32(largestDelay);
            capped = true;
        }
        else if (delay > smallestDelay)
            delays[k] = int32(delay);
    }
    return delays;
}
