#pragma once

#include <SYS/SYS_Types.h>

// The four user scripts that run around a render.
enum ROP_ScriptKind {
    ROP_PRE_RENDER_SCRIPT,
    ROP_PRE_FRAME_SCRIPT,
    ROP_POST_FRAME_SCRIPT,
    ROP_POST_RENDER_SCRIPT
};

// One script run: which script, at which host time.
struct ROP_ScriptRun {
    ROP_ScriptKind kind;
    fpreal time;

    bool operator==(const ROP_ScriptRun &other) const
    {
        return kind == other.kind && time == other.time;
    }
};
