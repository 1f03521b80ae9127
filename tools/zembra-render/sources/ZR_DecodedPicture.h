#pragma once

#include "ZR_Plane.h"

#include <cstdint>
#include <string>

// A picture as an image file decoder gives it, taken straight into the one
// plane it is read for: grey or RGB, with or without alpha, float samples,
// rows counted from the top. It offers the plane "C" (three components;
// grey is repeated in all three, so that it shows grey and not red) and,
// when it has alpha, the plane "A". Samples the plane has no use for are
// dropped as they come, so the file's picture is never held beside the
// plane.
class ZR_DecodedPicture {
public:
    // channels: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha; name the
    // plane wanted. The size must have passed ZR_checkPictureSize.
    ZR_DecodedPicture(uint32_t width, uint32_t height, int channels, bool sceneLinear,
                      std::string name);

    // True when the picture has the plane; otherwise false with "LABEL: no
    // plane \"NAME\" (planes: ...)".
    bool offered(const std::string &label, std::string &message) const;

    // The bytes the plane takes, for a reader to check before start.
    uint64_t planeBytes() const;

    // Takes the plane's memory, zero-filled, from image's storage when that
    // is large enough (ZR_Plane::reset), so that a reader filling the
    // same image for every frame takes its memory once. Until finish, image
    // holds no pixels. Throws ZR_FrameMemoryShortage, with image as it was,
    // when the memory cannot be had. The plane must be offered.
    void start(ZR_Plane &image);

    // As start, but the plane's values are left as its storage had them,
    // for a reader that sets every pixel of the picture before finish.
    void startUnfilled(ZR_Plane &image);

    // Sample channel of pixel (x, y), y counted from the top; after start.
    void set(uint32_t x, uint32_t y, int channel, float value);

    // Row y of the picture (counted from the top) from 8-bit samples, the
    // picture's channels for each pixel in turn, each sample s taking the
    // value values[s]: the pixels from x = first on, every step-th, all
    // others left as they are. After start.
    void setRow(uint32_t y, const uint8_t *samples, uint32_t first, uint32_t step,
                const float *values);

    // Hands the plane to the image given to start.
    void finish(ZR_Plane &image);

private:
    void begin(ZR_Plane &image, bool zeroed);

    uint32_t pictureWidth;
    uint32_t pictureHeight;
    int channelCount;
    bool linear;
    std::string planeName;
    // For each channel: the plane's component it goes to, or one of these.
    static constexpr int dropped = -1;
    static constexpr int everyComponent = -2;
    int target[4];
    ZR_Plane plane;
};
