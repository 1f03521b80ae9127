/*
 * Asks the wrapped source for a plane, then converts it in place before handing it on. The
 * transform's input space is told of the plane's scene-linear flag first and then decides by that
 * flag whether the plane is converted.
 */
#include "ZR_OcioSource.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

void transformColour(const ZR_OcioTransform &transform, ZR_Plane &image)
{
    if (image.components() != 3)
        return;
    if (image.type() == ZR_ComponentType::Float32) {
        // Float32 rows are overwritten where they lie, with no copy.
        for (int32_t y = 0; y < image.height(); ++y)
            transform.apply(reinterpret_cast<float *>(image.pixel(0, y)), size_t(image.width()));
        return;
    }
    // Half values become floats a row at a time on their way through.
    const int32_t width = image.width(), height = image.height();
    // The transform works on floats, so another component type needs a new plane, which replaces
    // the old one once every row is done.
    ZR_Plane result(image.name(), width, height, 3, ZR_ComponentType::Float32);
    std::vector<float> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = image.component(x, y, c);
        transform.apply(row.data(), size_t(width));
        std::memcpy(result.pixel(0, y), row.data(), row.size() * sizeof(float));
    }
    image = std::move(result);
}

}  // namespace

ZR_OcioSource::ZR_OcioSource(std::unique_ptr<ZR_FrameSource> wrapped,
                             std::unique_ptr<ZR_OcioTransform> colour)
    : source(std::move(wrapped)), transform(std::move(colour))
{
}

bool ZR_OcioSource::plane(int frame, const std::string &name, ZR_Plane &image,
                          std::string &message) const
{
    if (!source->plane(frame, name, image, message))
        return false;
    const ZR_InputSpace &input = *transform->inputSpace();
    input.taken(image.sceneLinear());
    if (input.transforms(image.sceneLinear()))
        transformColour(*transform, image);
    // Cleared last, because the calls above read it, and cleared on planes that were not converted
    // too.
    image.setSceneLinear(false);
    return true;
}
