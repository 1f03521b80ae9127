#pragma once

#include <ROP_ZembraPlayback.h>

#include <cstdint>

// How a file from the module is coded and plays, in the node's terms: its
// defaults are a node left at its defaults.
struct PY_ClipSettings {
    bool dither = false;
    ROP_ZembraPlayback::Mode playback = ROP_ZembraPlayback::none;
    // Frames a second; frame n (from 0) is at n / fps, as the host times a
    // render that starts at frame 1.
    double fps = 24.0;
    int32_t tolerance = 0;
    bool crop = false;
    // Bits per colour index: a table of 2^depth entries.
    int32_t depth = 8;
    // As GIF_FrameEncoder::setThreadCount takes them: 0 for the CPUs the
    // process may use.
    int32_t threads = 0;
};
