#pragma once

#include <cstdint>
#include <string>

// True when a width x height picture (both at least 0) can be rendered, at
// most GIF_maxCanvasSide on a side and GIF_maxFrameBytes as a frame;
// otherwise false, with a message naming the size and the limit it breaks,
// such as "the picture is 70000 x 10 pixels; a GIF holds at most 65535 x
// 65535".
bool ZR_checkCanvas(int64_t width, int64_t height, std::string &message);
