#ifndef TESTFRAMES_H
#define TESTFRAMES_H

#include <cstdint>
#include <random>
#include <vector>

// Deterministic RGBA frames of the kinds that stress different parts of the
// encoder: the palette's channel choice and tie handling, the search's
// pruning, the LZW code widths and resets.
enum class Content
{
    noise,       // every byte random
    fewColours,  // five colours, so equal values crowd every channel
    grey,        // red = green = blue: every extent ties
    flat,        // one colour
    gradient,    // smooth ramps in both directions
    photo,       // gradient, texture and noise: many near colours
};

std::vector<uint8_t> makeFrame(Content content, int32_t width, int32_t height,
                               std::mt19937 &random);

// `frame` with `count` pixels (chosen at random, repeats allowed) given
// random colours.
void changePixels(std::vector<uint8_t> &frame, int64_t count,
                  std::mt19937 &random);

#endif
