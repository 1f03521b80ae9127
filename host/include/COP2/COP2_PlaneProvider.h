#pragma once

#include <PXL/PXL_Raster.h>
#include <SYS/SYS_Types.h>

#include <memory>

// Supplies the planes of a compositing node from outside the host: a
// procedural source, an image sequence, a test's table of rasters.
class SYS_API COP2_PlaneProvider {
public:
    virtual ~COP2_PlaneProvider();

    // The named plane at the host time, or null when there is none. The
    // raster may have any format, packing and size, or no pixel storage.
    virtual std::unique_ptr<PXL_Raster> cookPlane(const char *plane, fpreal time) = 0;
};
