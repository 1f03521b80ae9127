#ifndef ZR_EXRSEQUENCESOURCE_H
#define ZR_EXRSEQUENCESOURCE_H

#include "ZR_DisplayTransfer.h"
#include "ZR_FramePattern.h"
#include "ZR_FrameSource.h"

#include <cstdint>

// Frames from a sequence of OpenEXR files, one file per frame, named by a
// frame pattern. Planes are named as ZR_exrPlanes says. A plane is half when
// all its channels are half and float32 otherwise; 32-bit unsigned integer
// and subsampled channels are refused, since the driver reads only float
// rasters at full resolution. The picture is the file's display window: its
// top row becomes the raster's last row, and pixels outside the data window
// are 0. With ZR_Display::Srgb the colour channels (ZR_isColourChannel) go
// through the sRGB transfer; alpha and other data pass unchanged.
//
// A display window may lawfully be far larger than the data a file holds,
// so a few hundred bytes can make a plane of gigabytes up to the canvas
// limit. largestPlane caps the bytes of one plane below that: a larger
// picture is refused, naming its size, before anything is allocated. The
// renderer has no cap of its own; a fuzz run gives the one its memory limit
// needs.
class ZR_ExrSequenceSource : public ZR_FrameSource
{
public:
    ZR_ExrSequenceSource(ZR_FramePattern files, ZR_Display transfer,
                         uint64_t largestPlane = UINT64_MAX);

    bool plane(int frame, const std::string &name, ZR_PlaneImage &image,
               std::string &message) const override;

private:
    ZR_FramePattern pattern;
    ZR_Display display;
    uint64_t largestPlane;
};

#endif
