#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Deterministic RGBA frames, the same on every run for the same generator
// state, of the kinds that stress different parts of the encoder: the
// palette's channel choice and tie handling, the search's pruning, the LZW
// code widths and resets, and the pictures a render hands the encoder.
enum class TS_Content {
    noise,       // every byte random
    fewColours,  // five colours, so equal values crowd every channel
    grey,        // red = green = blue: every extent ties
    flat,        // one colour
    gradient,    // smooth ramps in both directions
    photo,       // gradient, texture and noise: many near colours
    // Rendered pictures, alpha 255, moving with `step`:
    rendered,  // low-frequency shapes, shading, texture and fresh grain
    ramps,     // smooth ramps drifting four pixels a step
    regions,   // six flat colours, the same at every step
};

std::vector<uint8_t> makeFrame(TS_Content content, int32_t width, int32_t height,
                               std::mt19937 &random, int32_t step = 0);

// `frame` with `count` pixels (chosen at random, repeats allowed) given
// random colours.
void changePixels(std::vector<uint8_t> &frame, int64_t count, std::mt19937 &random);

// A square of one twentieth of the width with a shaded ball in it, painted
// over `frame` at the place of step `step` along a diagonal.
void paintMovingSquare(std::vector<uint8_t> &frame, int32_t width, int32_t height, int32_t step);
