#include "ZR_DecodedPicture.h"

#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool withAlpha(int channels) { return channels == 2 || channels == 4; }

int componentsOf(const std::string &name) { return name == "C" ? 3 : 1; }

}  // namespace

ZR_DecodedPicture::ZR_DecodedPicture(uint32_t width, uint32_t height, int channels,
                                     bool sceneLinear, std::string name)
    : pictureWidth(width), pictureHeight(height), channelCount(channels), linear(sceneLinear),
      planeName(std::move(name))
{
    const bool colour = planeName == "C";
    const bool grey = channels <= 2;
    for (int c = 0; c < 4; ++c) {
        const bool alpha = withAlpha(channels) && c == channels - 1;
        if (colour)
            target[c] = alpha || c >= channels ? dropped : grey ? everyComponent : c;
        else
            target[c] = alpha ? 0 : dropped;
    }
}

bool ZR_DecodedPicture::offered(const std::string &label, std::string &message) const
{
    if (planeName == "C" || (planeName == "A" && withAlpha(channelCount)))
        return true;
    message = label + ": no plane \"" + ZR_printable(planeName) + "\" (planes: \"C\"" +
              (withAlpha(channelCount) ? ", \"A\")" : ")");
    return false;
}

uint64_t ZR_DecodedPicture::planeBytes() const
{
    return uint64_t(pictureWidth) * pictureHeight * uint64_t(componentsOf(planeName)) *
           sizeof(float);
}

void ZR_DecodedPicture::start(ZR_Plane &image) { begin(image, true); }

void ZR_DecodedPicture::startUnfilled(ZR_Plane &image) { begin(image, false); }

void ZR_DecodedPicture::begin(ZR_Plane &image, bool zeroed)
{
    std::swap(plane, image);
    try {
        const int32_t width = int32_t(pictureWidth), height = int32_t(pictureHeight);
        if (zeroed)
            plane.reset(planeName, width, height, componentsOf(planeName),
                        ZR_ComponentType::Float32);
        else
            plane.resetUnfilled(planeName, width, height, componentsOf(planeName),
                                ZR_ComponentType::Float32);
    } catch (const std::bad_alloc &) {
        std::swap(plane, image);
        throw ZR_FrameMemoryShortage("the " + std::to_string(pictureWidth) + " x " +
                                         std::to_string(pictureHeight) + " plane \"" + planeName +
                                         "\"",
                                     planeBytes());
    }
    plane.setSceneLinear(linear);
}

void ZR_DecodedPicture::set(uint32_t x, uint32_t y, int channel, float value)
{
    const int to = target[channel];
    if (to == dropped)
        return;
    // Picture rows run top to bottom, plane rows bottom to top.
    uint8_t *pixel = plane.pixel(int32_t(x), int32_t(pictureHeight - 1 - y));
    if (to != everyComponent) {
        std::memcpy(pixel + size_t(to) * sizeof value, &value, sizeof value);
        return;
    }
    for (size_t c = 0; c < 3; ++c)
        std::memcpy(pixel + c * sizeof value, &value, sizeof value);
}

void ZR_DecodedPicture::setRow(uint32_t y, const uint8_t *samples, uint32_t first, uint32_t step,
                               const float *values)
{
    if (pictureWidth == 0)
        return;
    // The picture's channel that each of the plane's components takes.
    int from[3] = {0, 0, 0};
    int components = 0;
    for (int c = 0; c < channelCount; ++c) {
        if (target[c] == everyComponent) {
            components = 3;
        } else if (target[c] != dropped) {
            from[target[c]] = c;
            components = std::max(components, target[c] + 1);
        }
    }
    const size_t channels = size_t(channelCount);
    // Picture rows run top to bottom, plane rows bottom to top.
    uint8_t *out = plane.pixel(0, int32_t(pictureHeight - 1 - y)) +
                   size_t(first) * size_t(components) * sizeof(float);
    const uint8_t *in = samples + size_t(first) * channels;
    const size_t outStep = size_t(step) * size_t(components) * sizeof(float);
    const size_t inStep = size_t(step) * channels;
    if (components == 3) {
        // Component c of the pixel k pixels on from in.
        const auto value = [&](size_t k, int c) {
            return values[in[k * channels + size_t(from[c])]];
        };
        uint32_t x = first;
        const auto onePixel = [&]() {
            const float pixel[3] = {value(0, 0), value(0, 1), value(0, 2)};
            std::memcpy(out, pixel, sizeof pixel);
            x += step, out += outStep, in += inStep;
        };
#if defined(__SSE2__)
        // A whole row of a plane far larger than the caches (25 MB at 1080p)
        // is written past them: the driver reads the plane after it has
        // left them anyway, and the caches then need not read each line in
        // before it is overwritten. Four pixels are three aligned vectors.
        if (step == 1) {
            while (x < pictureWidth && reinterpret_cast<uintptr_t>(out) % 16 != 0)
                onePixel();
            for (; x + 4 <= pictureWidth; x += 4, out += 4 * outStep, in += 4 * inStep) {
                float *to = reinterpret_cast<float *>(out);
                _mm_stream_ps(to, _mm_setr_ps(value(0, 0), value(0, 1), value(0, 2), value(1, 0)));
                _mm_stream_ps(to + 4,
                              _mm_setr_ps(value(1, 1), value(1, 2), value(2, 0), value(2, 1)));
                _mm_stream_ps(to + 8,
                              _mm_setr_ps(value(2, 2), value(3, 0), value(3, 1), value(3, 2)));
            }
            // Stores past the caches are not ordered with later ones; the
            // plane goes to another thread once the file is read.
            _mm_sfence();
        }
#endif
        while (x < pictureWidth)
            onePixel();
        return;
    }
    for (uint32_t x = first; x < pictureWidth; x += step, out += outStep, in += inStep)
        std::memcpy(out, &values[in[from[0]]], sizeof(float));
}

void ZR_DecodedPicture::finish(ZR_Plane &image) { std::swap(plane, image); }
