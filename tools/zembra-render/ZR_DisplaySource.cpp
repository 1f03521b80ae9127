#include "ZR_DisplaySource.h"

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
    const bool colour =
        values.components() == 3 ||
        (values.components() == 1 && ZR_isColourChannel(values.name()));
    if (values.sceneLinear() && colour)
    {
        for (int32_t y = 0; y < values.height(); ++y)
            for (int32_t x = 0; x < values.width(); ++x)
                for (int c = 0; c < values.components(); ++c)
                    values.setComponent(
                        x, y, c, ZR_srgbFromLinear(values.component(x, y, c)));
    }
    values.setSceneLinear(false);
    image = std::move(values);
    return true;
}
