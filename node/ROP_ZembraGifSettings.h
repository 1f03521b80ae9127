#pragma once

#include "ROP_ZembraPlayback.h"

#include <SYS/SYS_Types.h>

class OP_Parameters;

// What the node's parameters ask of the file, read at time 0: the coding of
// the frames and how the file plays.
struct ROP_ZembraGifSettings {
    // The "gif_tolerance" parameter's range is 0 to this.
    static constexpr int32 largestTolerance = 255;
    // The "gif_colours" menu's items: item n is a table of 2^(8 - n)
    // entries.
    static constexpr exint colourItemCount = 7;

    bool dither = false;
    // Bits per colour index: a table of 2^depth entries.
    int32 depth = 8;
    int32 tolerance = 0;
    bool crop = false;
    ROP_ZembraPlayback::Mode playback = ROP_ZembraPlayback::none;
    // Alpha as transparency: no parameter, set by the program that drives
    // the render through the node's controls; read() leaves it off.
    bool alpha = false;

    // The node's parameters at time 0; a value out of its range reads as
    // the nearest one the parameter offers, or the default for a menu.
    static ROP_ZembraGifSettings read(OP_Parameters &node);

    // Whether frames encoded with these settings give the blocks of
    // `other`'s; the playback only sets delays, which are written with the
    // blocks.
    bool codesAs(const ROP_ZembraGifSettings &other) const
    {
        return dither == other.dither && depth == other.depth &&
               tolerance == other.tolerance && crop == other.crop && alpha == other.alpha;
    }
};
