#pragma once

#include <GIF_CodingOptions.h>

#include <cstdint>

// How a file from the module is coded and plays, and the threads that
// encode it: the coding's defaults are a node left at its defaults.
struct PY_ClipSettings {
    GIF_CodingOptions coding;
    // Frames a second; frame n (from 0) is at n / fps, as the host times a
    // render that starts at frame 1.
    double fps = 24.0;
    // As GIF_FrameEncoder::setThreadCount takes them: 0 for the CPUs the
    // process may use.
    int32_t threads = 0;
};
