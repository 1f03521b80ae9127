#ifndef ZR_SCALEDSOURCE_H
#define ZR_SCALEDSOURCE_H

#include "ZR_FrameSource.h"

#include <cstdint>
#include <memory>

// Smaller frames from another source: each side 1/N of its size, rounded
// up, every output pixel the mean of an N x N block of the input (blocks
// start at the picture's top left corner; those at the right and bottom
// edges average the pixels they have). The mean is taken in the source's own
// values, so a scene-linear source is averaged in linear light, before any
// display transform. Output planes are float32 and keep the input's name,
// component count and kind of values.
class ZR_ScaledSource : public ZR_FrameSource
{
public:
    // N given: --scale N. Or N chosen per frame as the smallest that brings
    // the longer side within maxSize pixels (--max-size), which may be 1.
    static std::unique_ptr<ZR_ScaledSource>
    byFactor(std::unique_ptr<ZR_FrameSource> source, int32_t factor);
    static std::unique_ptr<ZR_ScaledSource>
    toMaxSize(std::unique_ptr<ZR_FrameSource> source, int32_t maxSize);

    // As the wrapped source, and false with "frame F: --scale N is larger
    // than the W x H picture" when a block does not fit the frame.
    bool plane(int frame, const std::string &name, ZR_PlaneImage &image,
               std::string &message) const override;

private:
    ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> source, int32_t factor,
                    int32_t maxSize);

    std::unique_ptr<ZR_FrameSource> source;
    // One of the two is 0.
    int32_t factor;
    int32_t maxSize;
};

// Makes result the plane reduced by factor as ZR_ScaledSource describes, in
// result's own storage where it is large enough; factor at least 1 and at
// most the plane's width and height. result must not be plane.
void ZR_scalePlane(const ZR_PlaneImage &plane, int32_t factor, ZR_PlaneImage &result);

#endif
