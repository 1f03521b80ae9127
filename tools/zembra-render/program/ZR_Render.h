#pragma once

#include "ZR_Options.h"

// One render as the options ask for it: the output checked and staged, the
// source opened, the plug-in loaded, the frames rendered through its driver
// and the summary printed. Returns the program's exit code, with the reason
// of a failure printed (ZR_failWith). Throws std::bad_alloc and the readers'
// exceptions that escape them; the caller turns those into messages.
int ZR_render(ZR_Options options);
