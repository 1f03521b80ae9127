#include "ZR_NodeDelays.h"

#include "ZR_FrameClock.h"

#include <ROP_ZembraPlayback.h>

std::vector<int32_t>
ZR_nodeDelays(const std::vector<int> &frames, double fps)
{
    std::vector<fpreal> times;
    for (const int frame : frames)
        times.push_back(ZR_frameTime(frame, fps));
    const std::vector<int32> delays = ROP_ZembraPlayback::sceneRateDelays(times);
    return std::vector<int32_t>(delays.begin(), delays.end());
}
