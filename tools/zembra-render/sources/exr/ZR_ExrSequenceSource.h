#pragma once

#include "ZR_FramePattern.h"
#include "ZR_FrameSource.h"
#include "ZR_ScaledSource.h"

#include <ImfRational.h>

#include <cstdint>

// Frames from a sequence of OpenEXR files, one file per frame, named by a
// frame pattern. Planes are named as ZR_exrPlanes says. A plane is half when
// all its channels are half and float32 otherwise; 32-bit unsigned integer
// and subsampled channels are refused, since the driver reads only float
// rasters at full resolution. The picture is the file's display window: its
// top row becomes the plane's last row, and pixels outside the data window
// are 0. Values come as the file holds them, and the planes say they are
// scene-linear: a display transform is a source wrapped around this one
// (ZR_DisplaySource, ZR_OcioSource), after any scaling.
//
// With scaling, planes are the float32 reductions that ZR_ScaledSource
// makes of the whole picture, byte for byte, but made from the rows as
// they are read: memory follows the reduced plane and the rows read, not
// the display window, which may lawfully be far larger than the data a
// file holds.
//
// Reading a frame is refused, naming what it takes, when the plane made
// and the buffers that read it would take more than ZR_maxFrameMemory,
// before anything is allocated. planeLimit caps the plane's bytes further,
// for a fuzz run's memory limit.
class ZR_ExrSequenceSource : public ZR_FrameSource {
public:
    explicit ZR_ExrSequenceSource(ZR_FramePattern files, uint64_t planeLimit = UINT64_MAX,
                                  ZR_Scaling scaling = ZR_Scaling());

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

    // True, with the value as the file holds it, when the frame's file can
    // be read and its header has the standard framesPerSecond attribute.
    bool framesPerSecond(int frame, Imf::Rational &rate) const;

private:
    ZR_FramePattern pattern;
    uint64_t largestPlane;
    ZR_Scaling scaling;
};
