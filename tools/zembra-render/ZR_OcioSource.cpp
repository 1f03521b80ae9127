/*
 * Runs the three-component planes of the wrapped source through a colour transform, one row at a
 * time in a float buffer, and hands other planes on with their values unchanged.
 */
#include "ZR_OcioSource.h"

#include <utility>
#include <vector>

ZR_OcioSource::ZR_OcioSource(std::unique_ptr<ZR_FrameSource> wrapped,
                             std::unique_ptr<ZR_OcioTransform> colour)
    : source(std::move(wrapped)), transform(std::move(colour))
{
}

bool
ZR_OcioSource::plane(int frame, const std::string &name, ZR_PlaneImage &image,
                     std::string &message) const
{
    ZR_PlaneImage values;
    if (!source->plane(frame, name, values, message))
        return false;
    // The transform takes RGB triples, so other planes skip it; clearing the mark tells later
    // readers not to treat them as scene-linear.
    if (values.components() != 3)
    {
        values.setSceneLinear(false);
        image = std::move(values);
        return true;
    }

    const int32_t width = values.width(), height = values.height();
    ZR_PlaneImage result(values.name(), width, height, 3,
                         ZR_ComponentType::Float32);
    std::vector<float> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = values.component(x, y, c);
        transform->apply(row.data(), size_t(width));
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                result.setComponent(x, y, c, row[size_t(x) * 3 + size_t(c)]);
    }
    // Assigned only when complete, so a failed read leaves image as it was.
    image = std::move(result);
    return true;
}
