#ifndef ZR_EXRSEQUENCESOURCE_H
#define ZR_EXRSEQUENCESOURCE_H

#include "ZR_FramePattern.h"
#include "ZR_FrameSource.h"

#include <cstdint>

// Frames from a sequence of OpenEXR files, one file per frame, named by a
// frame pattern. Planes are named as ZR_exrPlanes says. A plane is half when
// all its channels are half and float32 otherwise; 32-bit unsigned integer
// and subsampled channels are refused, since the driver reads only float
// rasters at full resolution. The picture is the file's display window: its
// top row becomes the raster's last row, and pixels outside the data window
// are 0. Values come as the file holds them, and the planes say they are
// scene-linear: a display transform is a source wrapped around this one
// (ZR_DisplaySource, ZR_OcioSource), after any scaling.
//
// A display window may lawfully be far larger than the data a file holds,
// so a few hundred bytes can make a plane of gigabytes up to the canvas
// limit. planeLimit caps the bytes of one plane below that: a larger
// picture is refused, naming its size, before anything is allocated. The
// renderer has no cap of its own; a fuzz run gives the one its memory limit
// needs.
class ZR_ExrSequenceSource : public ZR_FrameSource
{
public:
    explicit ZR_ExrSequenceSource(ZR_FramePattern files,
                                  uint64_t planeLimit = UINT64_MAX);

    bool plane(int frame, const std::string &name, ZR_PlaneImage &image,
               std::string &message) const override;

private:
    ZR_FramePattern pattern;
    uint64_t largestPlane;
};

#endif
