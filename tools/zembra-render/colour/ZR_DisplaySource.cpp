/*
 * Fetches a plane from the wrapped source and encodes its colour with the sRGB curve in place,
 * choosing the half or float routine by component type.
 */
#include "ZR_DisplaySource.h"

#include "ZR_SrgbCurve.h"
#include "ZR_ExrChannels.h"

#include <utility>

ZR_DisplaySource::ZR_DisplaySource(std::unique_ptr<ZR_FrameSource> wrapped)
    : source(std::move(wrapped))
{
}

bool ZR_DisplaySource::plane(int frame, const std::string &name, ZR_Plane &image,
                             std::string &message) const
{
    if (!source->plane(frame, name, image, message))
        return false;
    const bool colour =
        image.components() == 3 || (image.components() == 1 && ZR_isColourChannel(image.name()));
    const size_t pixels = size_t(image.width()) * size_t(image.height());
    // An empty plane has no first pixel to point at.
    if (image.sceneLinear() && colour && pixels > 0) {
        // The plane's rows lie one after the other, so each component is
        // one long strided run for the row transfer.
        uint8_t *first = image.pixel(0, 0);
        // Component c starts c components into the first pixel and steps by whole pixels: for
        // three halves, offsets 0, 2 and 4 with a stride of 6.
        for (int c = 0; c < image.components(); ++c)
            (image.type() == ZR_ComponentType::Half ? ZR_srgbFromLinearHalves
                                                    : ZR_srgbFromLinearFloats)(
                first + size_t(c) * image.componentBytes(), pixels, image.pixelBytes());
    }
    // Cleared for untransformed planes too, so a later stage does not encode this one again.
    image.setSceneLinear(false);
    return true;
}
