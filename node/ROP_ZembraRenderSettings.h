#pragma once

#include "ROP_ZembraFrameStore.h"

#include <GIF_CodingOptions.h>

#include <SYS/SYS_Types.h>

#include <cstddef>

// How the node spends threads and memory on one render, fixed at render
// start: from the environment its hosts set, or from the program that drives
// the render.
struct ROP_ZembraRenderSettings {
    // As GIF_StreamWriter takes it: 0 is every CPU the process may use.
    int32 threads = 0;
    // Whether frames are encoded during the render, or all at render end.
    bool background = true;
    // Whether alpha below one half makes a pixel transparent.
    bool alpha = false;
    // The preview method's quality.
    int32 quality = GIF_CodingOptions::defaultQuality;
    // The kept frames' memory; a quarter of it each goes to the blocks
    // encoded during the render and to the frames waiting for them, and
    // the frames' own share to the blocks when the frames are not kept.
    std::size_t frameMemory = ROP_ZembraFrameStore::defaultMemoryBudget;
    // What the frames encoded at once during the render may take
    // (ROP_ZembraBackgroundEncoder::framesInFlightFor); 0 bounds them by the
    // threads alone.
    std::size_t encodingMemory = 0;
};
