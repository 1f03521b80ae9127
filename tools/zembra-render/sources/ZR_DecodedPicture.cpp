/*
 * Routes each decoded sample straight to its place in one float plane. The constructor turns the
 * channel count and plane name into a routing table; a reader then calls start, set for the
 * samples, and finish, in that order. Between start and finish the storage that belonged to image
 * lives in this object, so image must not be used.
 */
#include "ZR_DecodedPicture.h"

#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

bool
withAlpha(int channels)
{
    return channels == 2 || channels == 4;
}

int
componentsOf(const std::string &name)
{
    return name == "C" ? 3 : 1;
}

}  // namespace

ZR_DecodedPicture::ZR_DecodedPicture(uint32_t width, uint32_t height,
                                     int channels, bool sceneLinear,
                                     std::string name)
    : pictureWidth(width), pictureHeight(height), channelCount(channels),
      linear(sceneLinear), planeName(std::move(name))
{
    const bool colour = planeName == "C";
    const bool grey = channels <= 2;
    // Grey and alpha read for "C" gives everyComponent, then dropped three times; RGB and alpha
    // read for "A" gives dropped three times, then 0. Entries past the channel count are dropped
    // too.
    for (int c = 0; c < 4; ++c) {
        const bool alpha = withAlpha(channels) && c == channels - 1;
        if (colour)
            target[c] = alpha || c >= channels ? dropped
                        : grey                 ? everyComponent
                                               : c;
        else
            target[c] = alpha ? 0 : dropped;
    }
}

bool
ZR_DecodedPicture::offered(const std::string &label, std::string &message) const
{
    if (planeName == "C" || (planeName == "A" && withAlpha(channelCount)))
        return true;
    message = label + ": no plane \"" + ZR_printable(planeName) +
              "\" (planes: \"C\"" + (withAlpha(channelCount) ? ", \"A\")" : ")");
    return false;
}

uint64_t
ZR_DecodedPicture::planeBytes() const
{
    // The first factor is widened, so the whole product is 64-bit: 1920 x 1080 for "C" is 24883200
    // bytes.
    return uint64_t(pictureWidth) * pictureHeight *
           uint64_t(componentsOf(planeName)) * sizeof(float);
}

void
ZR_DecodedPicture::start(ZR_Plane &image)
{
    std::swap(plane, image);
    try {
        plane.reset(planeName, int32_t(pictureWidth), int32_t(pictureHeight),
                    componentsOf(planeName), ZR_ComponentType::Float32);
    } catch (const std::bad_alloc &) {
        // The caller's image gets its storage back before the throw, since the two were exchanged
        // above.
        std::swap(plane, image);
        throw ZR_FrameMemoryShortage("the " + std::to_string(pictureWidth) + " x " +
                                         std::to_string(pictureHeight) +
                                         " plane \"" + planeName + "\"",
                                     planeBytes());
    }
    plane.setSceneLinear(linear);
}

void
ZR_DecodedPicture::set(uint32_t x, uint32_t y, int channel, float value)
{
    const int to = target[channel];
    if (to == dropped)
        return;
    // Picture rows run top to bottom, plane rows bottom to top.
    uint8_t *pixel = plane.pixel(int32_t(x), int32_t(pictureHeight - 1 - y));
    if (to != everyComponent) {
        // The pixel is addressed as bytes, so the float is copied in without relying on its
        // alignment.
        std::memcpy(pixel + size_t(to) * sizeof value, &value, sizeof value);
        return;
    }
    for (size_t c = 0; c < 3; ++c)
        std::memcpy(pixel + c * sizeof value, &value, sizeof value);
}

void
ZR_DecodedPicture::finish(ZR_Plane &image)
{
    std::swap(plane, image);
}
