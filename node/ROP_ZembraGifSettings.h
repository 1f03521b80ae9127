#pragma once

#include <GIF_CodingOptions.h>

class OP_Parameters;

// The coding options that the node's parameters ask of the file, read at
// time 0: a value out of its range reads as the nearest one the parameter
// offers, or the default for a menu. Alpha as transparency and the preview
// method's quality have no parameter: the program that drives the render
// sets them through the node's controls, and read() leaves alpha off and
// the quality at its default.
struct ROP_ZembraGifSettings {
    static GIF_CodingOptions read(OP_Parameters &node);
};
