#ifndef ZR_DECODEDPICTURE_H
#define ZR_DECODEDPICTURE_H

#include "ZR_PlaneImage.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture as an image file decoder gives it: grey or RGB, with or without
// alpha, float samples interleaved per pixel, top row first. It offers the
// plane "C" (three components; grey is repeated in all three, so that it
// shows grey and not red) and, when it has alpha, the plane "A".
class ZR_DecodedPicture
{
public:
    // channels: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha. The size
    // must have passed ZR_checkPictureSize. Throws ZR_FrameMemoryShortage
    // when the samples cannot be had.
    ZR_DecodedPicture(uint32_t width, uint32_t height, int channels,
                      bool sceneLinear);

    // The memory such a picture and its plane name take together, for a
    // reader to check before it makes the picture.
    static uint64_t bytesWithPlane(uint32_t width, uint32_t height,
                                   int channels, const std::string &name);

    uint32_t width() const { return pictureWidth; }
    uint32_t height() const { return pictureHeight; }
    int channels() const { return channelCount; }

    // The samples of row y, counted from the top: width x channels floats.
    float *row(uint32_t y);

    // Fills image with the plane "C" or "A", in its own storage when that
    // is large enough (ZR_PlaneImage::reset). False, with "LABEL: no plane
    // \"NAME\" (planes: ...)", for any other name. Throws
    // ZR_FrameMemoryShortage when the plane's memory cannot be had.
    bool plane(const std::string &name, const std::string &label,
               ZR_PlaneImage &image, std::string &message) const;

private:
    uint32_t pictureWidth;
    uint32_t pictureHeight;
    int channelCount;
    bool linear;
    std::vector<float> samples;
};

#endif
