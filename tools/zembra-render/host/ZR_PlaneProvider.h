#pragma once

#include "ZR_FrameSource.h"

#include <COP2/COP2_PlaneProvider.h>

#include <memory>
#include <string>

// Feeds a compositing node of the stand-in kit from a frame source: the host
// time becomes the frame number as rendered, the plane a raster of its own.
class ZR_PlaneProvider : public COP2_PlaneProvider {
public:
    ZR_PlaneProvider(std::unique_ptr<ZR_FrameSource> frames, double rate);

    // Null when the source has no such plane at that frame, when the plane
    // is larger than a GIF or a frame can be, or when it has another size
    // than the first plane given; refusedLastPlane then says why, with the
    // sizes, as the kit takes no reason with the null raster. The raster
    // shows the provider's own copy of the plane and is valid until the
    // next call.
    std::unique_ptr<PXL_Raster> cookPlane(const char *plane, fpreal time) override;

    // True when the last plane asked for could not be given, with why.
    bool refusedLastPlane(std::string &why) const;

    // Size of the last plane given.
    int32_t lastWidth() const { return width; }
    int32_t lastHeight() const { return height; }

    // The frame number as rendered at a host time, frame 1 at time 0.
    int frameAt(fpreal time) const;

private:
    std::unique_ptr<ZR_FrameSource> source;
    // The last plane given, whose storage the source fills again for the
    // next frame.
    ZR_Plane image;
    double fps;
    std::string message;
    int32_t width = 0;
    int32_t height = 0;
    // Whether a plane was given yet, and the frame of the first.
    bool anyGiven = false;
    int firstFrame = 0;
};
