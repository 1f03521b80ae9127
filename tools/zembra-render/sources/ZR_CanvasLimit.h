#pragma once

#include <cstdint>
#include <string>

// The largest picture that can be rendered: GIF counts a side in 16 bits,
// and the driver counts a frame's width x height x 4 bytes in 32 bits.
constexpr int64_t ZR_maxCanvasSide = 65535;
constexpr uint64_t ZR_maxFrameBytes = 4294967295u;

// True when a width x height picture (both at least 0) can be rendered;
// otherwise false, with a message naming the size and the limit it breaks,
// such as "the picture is 70000 x 10 pixels; a GIF holds at most 65535 x
// 65535".
bool ZR_checkCanvas(int64_t width, int64_t height, std::string &message);
