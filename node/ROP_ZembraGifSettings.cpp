/*
 * Turns the node's gif parameters, evaluated at time 0, into one settings value whose tolerance
 * and depth are within range.
 */
#include "ROP_ZembraGifSettings.h"

#include <OP/OP_Parameters.h>

namespace {

const int32 largestDepth = 8;

}  // namespace

ROP_ZembraGifSettings ROP_ZembraGifSettings::read(OP_Parameters &node)
{
    ROP_ZembraGifSettings settings;
    settings.dither = node.evalInt("gif_dither", 0, 0.0) != 0;
    settings.playback = ROP_ZembraPlayback::fromMenu(node.evalInt("gif_playback", 0, 0.0));
    const exint tolerance = node.evalInt("gif_tolerance", 0, 0.0);
    // Clamped while still an exint, so that the narrowing to int32 cannot change the value.
    settings.tolerance = int32(tolerance < 0 ? 0 : tolerance > largestTolerance ? largestTolerance
                                                                                : tolerance);
    settings.crop = node.evalInt("gif_crop", 0, 0.0) != 0;
    const exint colours = node.evalInt("gif_colours", 0, 0.0);
    // Item 2 gives 8 - 2 = 6 bits, 64 entries; item 0 and indices off the menu give 8.
    settings.depth = colours > 0 && colours < colourItemCount ? largestDepth - int32(colours)
                                                          : largestDepth;
    return settings;
}
