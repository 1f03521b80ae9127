/*
 * Evaluates the node's parameters into a fresh options value, mapping menu indices through
 * GIF_CodingOptions' own functions and bounding the tolerance here.
 */
#include "ROP_ZembraGifSettings.h"

#include <OP/OP_Parameters.h>

#include <algorithm>

GIF_CodingOptions ROP_ZembraGifSettings::read(OP_Parameters &node)
{
    GIF_CodingOptions options;
    options.dither = node.evalInt("gif_dither", 0, 0.0) != 0;
    options.playback = GIF_CodingOptions::playbackOfItem(node.evalInt("gif_playback", 0, 0.0));
    // Clamped in 64 bits before narrowing: 4294967297 becomes largestTolerance, where narrowing
    // first would wrap it to 1.
    options.tolerance = int32(std::clamp<exint>(node.evalInt("gif_tolerance", 0, 0.0), 0,
                                                GIF_CodingOptions::largestTolerance));
    options.crop = node.evalInt("gif_crop", 0, 0.0) != 0;
    options.depth = GIF_CodingOptions::depthOfColourItem(node.evalInt("gif_colours", 0, 0.0));
    options.method = GIF_CodingOptions::methodOfItem(node.evalInt("gif_method", 0, 0.0));
    return options;
}
