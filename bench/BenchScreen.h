#pragma once

#include <cstdint>
#include <vector>

// Frame `index` (from 0) of a screen recording, as RGBA bytes, top row
// first: a desktop that stands still (a shaded background, a window with its
// title bar, a side panel and a toolbar) under a cursor that goes round an
// ellipse in 90 frames, and a region of anti-aliased text lines that scrolls
// up by three pixels a frame from frame 30 to frame 60 and stands still
// before and after.
std::vector<uint8_t> screenFrame(int32_t width, int32_t height, int index);
