#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a render hands the encoder, frame after frame.
enum class Picture {
    gradient,     // smooth ramps drifting a little every frame
    photo,        // smooth picture, texture and fresh grain every frame
    flatStatic,   // flat colours that the palette holds exactly, a small
                  // square moving over them: the unchanged-pixel path
    photoStatic,  // a still photographic background with the moving square:
                  // the background is coded in full every frame
    photoPan,     // a real photograph, the frame panning across it
    photoSprite,  // a real photograph standing still under the moving square
};

struct Workload {
    Picture picture;
    int32_t width;
    int32_t height;
    bool diffusion;

    std::string name() const;  // "1920x1080/photo/dither"
};

// `count` RGBA frames of the workload, the same on every run; none when the
// photograph of the real-photo pictures cannot be read.
std::vector<std::vector<uint8_t>> makeFrames(const Workload &workload, int count);

// The photograph the real-photo pictures come from, and what to install
// when it is missing.
extern const char *const photoPath;
extern const char *const photoPackage;
