#include "ZR_AlphaSource.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

const char *const alphaPlane = "A";

}  // namespace

ZR_AlphaSource::ZR_AlphaSource(std::unique_ptr<ZR_FrameSource> wrapped) : source(std::move(wrapped))
{
}

bool ZR_AlphaSource::plane(int frame, const std::string &name, ZR_Plane &image,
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
    if (width == 0 || height == 0)
        return true;
    // Components of one type go over as their bytes; an alpha of the other
    // type, and the opaque alpha of a file without one, as their value.
    const size_t componentBytes = image.componentBytes();
    const size_t colourBytes =
        size_t(colour.components() < 3 ? colour.components() : 3) * componentBytes;
    const bool alphaBytes = hasAlpha && alpha.type() == image.type();
    image.setComponent(0, 0, 3, hasAlpha ? alpha.component(0, 0, 0) : 1.0f);
    const size_t pixels = size_t(width) * size_t(height);
    const uint8_t *from = colour.pixel(0, 0);
    const uint8_t *alphaFrom = hasAlpha ? alpha.pixel(0, 0) : nullptr;
    uint8_t *to = image.pixel(0, 0);
    const uint8_t *opaque = to + 3 * componentBytes;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t *pixel = to + i * image.pixelBytes();
        std::memcpy(pixel, from + i * colour.pixelBytes(), colourBytes);
        if (alphaBytes)
            std::memcpy(pixel + 3 * componentBytes, alphaFrom + i * alpha.pixelBytes(),
                        componentBytes);
        else if (!hasAlpha)
            std::memcpy(pixel + 3 * componentBytes, opaque, componentBytes);
    }
    if (hasAlpha && !alphaBytes)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.setComponent(x, y, 3, alpha.component(x, y, 0));
    image.setSceneLinear(colour.sceneLinear());
    image.setReadingMemory(colour.readingMemory() + alpha.readingMemory() + image.bytes().size());
    return true;
}
