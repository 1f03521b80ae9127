/*
 * Turns a time into a frame number, has the wrapped source fill that frame's plane, and copies its
 * bytes into a new raster that the caller owns. A failure returns null with the reason in message;
 * a success clears message and records the picture's size.
 */
#include "ZR_PlaneProvider.h"

#include "ZR_FrameClock.h"

#include <cmath>
#include <cstring>
#include <new>

ZR_PlaneProvider::ZR_PlaneProvider(std::unique_ptr<ZR_FrameSource> source,
                                   double fps)
    : source(std::move(source)), fps(fps)
{
}

int ZR_PlaneProvider::frameAt(fpreal time) const
{
    return static_cast<int>(ZR_frameAt(time, fps));
}

std::unique_ptr<PXL_Raster> ZR_PlaneProvider::cookPlane(const char *plane,
                                                        fpreal time)
{
    ZR_PlaneImage image;
    std::string why;
    if (!source->plane(frameAt(time), plane ? plane : "", image, why)) {
        message = why;
        return nullptr;
    }
    try {
        auto raster = std::make_unique<PXL_Raster>(
            image.width(), image.height(), image.dataFormat(), image.packing());
        // The length comes from the image, so the raster's format and packing must give at least
        // that much room.
        if (!image.bytes().empty())
            std::memcpy(raster->getPixels(), image.bytes().data(),
                        image.bytes().size());
        message.clear();
        width = image.width();
        height = image.height();
        return raster;
    } catch (const std::bad_alloc &) {
        message = "frame " + std::to_string(frameAt(time)) +
                  ": not enough memory for the plane \"" + image.name() + "\"";
        return nullptr;
    }
}
