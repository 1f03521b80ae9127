#pragma once

#include "ROP_ZembraRenderSettings.h"

#include <SYS/SYS_Types.h>

#include <cstddef>

// The node's setting for hosts, which have no parameter for it: the
// environment variables ZEMBRA_THREADS, ZEMBRA_BACKGROUND and
// ZEMBRA_FRAME_MEMORY. Each parser takes the variable's value, or null for
// none.
namespace ROP_ZembraEnvironment {

// ZEMBRA_THREADS: a positive decimal integer, else 0, every CPU the process may use.
int32 threadCount(const char *value);

// ZEMBRA_FRAME_MEMORY: a whole number of MiB, 0 keeping every frame in the
// temporary file; anything else gives the store's default.
std::size_t frameMemory(const char *value);

// ZEMBRA_BACKGROUND: all but "0" let frames be encoded during the render.
bool backgroundEncoding(const char *value);

// The three variables as they stand now.
ROP_ZembraRenderSettings renderSettings();

}  // namespace ROP_ZembraEnvironment
