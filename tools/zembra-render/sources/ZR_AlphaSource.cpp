#include "ZR_AlphaSource.h"

#include <string>
#include <utility>

namespace {

const char *const alphaPlane = "A";

}  // namespace

ZR_AlphaSource::ZR_AlphaSource(std::unique_ptr<ZR_FrameSource> wrapped)
    : source(std::move(wrapped))
{
}

bool
ZR_AlphaSource::plane(int frame, const std::string &name, ZR_Plane &image,
                      std::string &message) const
{
    ZR_Plane colour;
    if (!source->plane(frame, name, colour, message))
        return false;
    // The colour plane came from the frame's file, so a missing "A" is a
    // file without alpha, not one that cannot be read.
    ZR_Plane alpha;
    std::string noAlpha;
    const bool hasAlpha = source->plane(frame, alphaPlane, alpha, noAlpha);
    const int32_t width = colour.width();
    const int32_t height = colour.height();
    if (hasAlpha && (alpha.width() != width || alpha.height() != height)) {
        message = "frame " + std::to_string(frame) + ": the plane \"A\" is " +
                  std::to_string(alpha.width()) + " x " + std::to_string(alpha.height()) +
                  " pixels, the plane \"" + name + "\" " + std::to_string(width) + " x " +
                  std::to_string(height);
        return false;
    }
    image.reset(colour.name(), width, height, 4, colour.type());
    const int components = colour.components() < 3 ? colour.components() : 3;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c)
                image.setComponent(x, y, c, colour.component(x, y, c));
            image.setComponent(x, y, 3, hasAlpha ? alpha.component(x, y, 0) : 1.0f);
        }
    image.setSceneLinear(colour.sceneLinear());
    image.setReadingMemory(colour.readingMemory() + alpha.readingMemory() +
                           image.bytes().size());
    return true;
}
