#pragma once

#include <cstdint>
#include <vector>

// The delays, in hundredths, that the node gives frames rendered at these
// frame numbers at the rate fps, with the times the renderer's host gives
// them (ZR_frameTime): what a render's file must play with.
std::vector<int32_t> ZR_nodeDelays(const std::vector<int> &frames, double fps);
