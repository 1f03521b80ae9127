#include "ZR_PlaneProvider.h"

#include "ZR_CanvasLimit.h"
#include "ZR_FrameClock.h"

#include <cmath>

ZR_PlaneProvider::ZR_PlaneProvider(std::unique_ptr<ZR_FrameSource> frames, double rate)
    : source(std::move(frames)), fps(rate)
{
}

int ZR_PlaneProvider::frameAt(fpreal time) const { return static_cast<int>(ZR_frameAt(time, fps)); }

bool ZR_PlaneProvider::refusedLastPlane(std::string &why) const
{
    if (message.empty())
        return false;
    why = message;
    return true;
}

std::unique_ptr<PXL_Raster> ZR_PlaneProvider::cookPlane(const char *plane, fpreal time)
{
    std::string why;
    const int frame = frameAt(time);
    if (!source->plane(frame, plane ? plane : "", image, why)) {
        message = why;
        return nullptr;
    }
    const std::string label = "frame " + std::to_string(frame) + ": ";
    std::string tooLarge;
    if (!ZR_checkCanvas(image.width(), image.height(), tooLarge)) {
        message = label + tooLarge;
        return nullptr;
    }
    if (anyGiven && (image.width() != width || image.height() != height)) {
        message = label + "the picture is " + std::to_string(image.width()) + " x " +
                  std::to_string(image.height()) + " pixels, frame " + std::to_string(firstFrame) +
                  " was " + std::to_string(width) + " x " + std::to_string(height) +
                  "; every frame must have the size of the first";
        return nullptr;
    }
    message.clear();
    width = image.width();
    height = image.height();
    if (!anyGiven) {
        anyGiven = true;
        firstFrame = frame;
    }
    // The driver reads the raster and hands it back before it asks for the
    // next plane, so the raster can show the plane's own pixels. A plane of
    // no pixels still gets storage, as an empty raster has none.
    static uint8_t noPixels;
    void *pixels = image.bytes().empty() ? &noPixels : image.pixel(0, 0);
    return std::make_unique<PXL_Raster>(image.width(), image.height(), image.dataFormat(),
                                        image.packing(), pixels);
}
