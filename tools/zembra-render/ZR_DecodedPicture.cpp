/*
 * Keeps a decoder's interleaved float samples and copies them out as raster planes. The
 * constructor sizes the sample store, row() gives write access to it, and plane() reads it without
 * changing it, so one filled picture can serve both "C" and "A".
 */
#include "ZR_DecodedPicture.h"

#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <new>

namespace
{

std::string
sizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

ZR_DecodedPicture::ZR_DecodedPicture(uint32_t width, uint32_t height,
                                     int channels, bool sceneLinear)
    : pictureWidth(width), pictureHeight(height), channelCount(channels),
      linear(sceneLinear)
{
    // Widened before multiplying: 40000 x 40000 x 4 samples would wrap in 32 bits.
    ZR_takeFrameMemory(samples,
                       size_t(width) * size_t(height) * size_t(channels),
                       "the " + sizeText(width, height) + " picture");
}

uint64_t
ZR_DecodedPicture::bytesWithPlane(uint32_t width, uint32_t height,
                                  int channels, const std::string &name)
{
    // Any name but "C" counts as one component. A 1920 x 1080 RGBA picture with "C" comes to
    // 2073600 x (4 + 3) x 4 = 58060800 bytes.
    const uint64_t components = name == "C" ? 3 : 1;
    return uint64_t(width) * height * (uint64_t(channels) + components) *
           sizeof(float);
}

float *
ZR_DecodedPicture::row(uint32_t y)
{
    // There is no range check: y must be below the picture's height.
    return samples.data() +
           size_t(y) * size_t(pictureWidth) * size_t(channelCount);
}

bool
ZR_DecodedPicture::plane(const std::string &name, const std::string &label,
                         ZR_PlaneImage &image, std::string &message) const
{
    const bool hasAlpha = channelCount == 2 || channelCount == 4;
    const bool colour = name == "C";
    // Refused before image is touched, so the caller's raster keeps its contents.
    if (!colour && !(name == "A" && hasAlpha))
    {
        message = label + ": no plane \"" + ZR_printable(name) + "\" (planes: \"C\"" +
                  (hasAlpha ? ", \"A\")" : ")");
        return false;
    }

    const int32_t width = int32_t(pictureWidth);
    const int32_t height = int32_t(pictureHeight);
    const int components = colour ? 3 : 1;
    try
    {
        image.reset(name, width, height, components, ZR_ComponentType::Float32);
    }
    catch (const std::bad_alloc &)
    {
        throw ZR_FrameMemoryShortage("the " + sizeText(pictureWidth, pictureHeight) +
                                         " plane \"" + name + "\"",
                                     uint64_t(pictureWidth) * pictureHeight *
                                         uint64_t(components) * sizeof(float));
    }
    // With one or two channels only sample 0 is colour; sample 1, if present, is alpha.
    const bool grey = channelCount <= 2;
    const size_t stride = size_t(channelCount);
    for (int32_t y = 0; y < height; ++y)
    {
        // Picture rows run top to bottom, raster rows bottom to top.
        const float *from = samples.data() + size_t(height - 1 - y) *
                                                 size_t(pictureWidth) * stride;
        for (int32_t x = 0; x < width; ++x, from += stride)
        {
            if (!colour)
            {
                // Alpha is the last sample of a pixel: index 1 of 2, or 3 of 4.
                image.setComponent(x, y, 0, from[stride - 1]);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                image.setComponent(x, y, c, from[grey ? 0 : c]);
        }
    }
    image.setSceneLinear(linear);
    return true;
}
