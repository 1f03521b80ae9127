/*
 * Passes on another source's planes with scene-linear colour turned into display values. The plane
 * is fetched into a local raster, converted in place and moved to the caller last, so a failed
 * fetch leaves image as it was.
 */
#include "ZR_DisplaySource.h"

#include "ZR_DisplayTransfer.h"
#include "ZR_ExrChannels.h"

#include <utility>

ZR_DisplaySource::ZR_DisplaySource(std::unique_ptr<ZR_FrameSource> wrapped)
    : source(std::move(wrapped))
{
}

bool
ZR_DisplaySource::plane(int frame, const std::string &name,
                        ZR_PlaneImage &image, std::string &message) const
{
    ZR_PlaneImage values;
    if (!source->plane(frame, name, values, message))
        return false;
    // Planes of two or of more than three components are never converted.
    const bool colour =
        values.components() == 3 ||
        (values.components() == 1 && ZR_isColourChannel(values.name()));
    const size_t pixels = size_t(values.width()) * size_t(values.height());
    if (values.sceneLinear() && colour && pixels > 0)
    {
        // The plane's rows lie one after the other, so each component is
        // one long strided run for the row transfer.
        uint8_t *first = values.pixel(0, 0);
        for (int c = 0; c < values.components(); ++c)
            (values.type() == ZR_ComponentType::Half ? ZR_srgbFromLinearHalves
                                                     : ZR_srgbFromLinearFloats)(
                first + size_t(c) * values.componentBytes(), pixels,
                values.pixelBytes());
    }
    // Cleared for unconverted planes too, so a second pass through such a source changes nothing.
    values.setSceneLinear(false);
    image = std::move(values);
    return true;
}
