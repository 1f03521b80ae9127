/*
 * Turns frame numbers into times and takes the delays from GIF_CodingOptions, leaving its capped
 * flag unread.
 */
#include "ZR_NodeDelays.h"

#include "ZR_FrameClock.h"

#include <GIF_CodingOptions.h>

std::vector<int32_t> ZR_nodeDelays(const std::vector<int> &frames, double fps)
{
    std::vector<double> times;
    for (const int frame : frames)
        times.push_back(ZR_frameTime(frame, fps));
    bool capped = false;
    return GIF_CodingOptions::frameDelays(times, capped);
}
