/*
 * Builds RGBA test frames and recolours pixels in them from raw std::mt19937 draws, not the
 * standard distributions, whose results may differ between libraries. Both functions advance the
 * caller's generator, so the order of calls decides what each one produces.
 */
#include "TestFrames.h"

namespace
{

uint8_t clampByte(int32_t value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}

std::vector<uint8_t> makeFrame(Content content, int32_t width, int32_t height,
                               std::mt19937 &random)
{
    static const uint8_t palette[5][3] = {
        {0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {200, 200, 30}};
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    // Drawn for every content, not for flat alone, so three draws always precede the first pixel.
    const uint8_t flatRed = uint8_t(random());
    const uint8_t flatGreen = uint8_t(random());
    const uint8_t flatBlue = uint8_t(random());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // A side of one pixel would divide by zero, so it takes a middle value; a width of 5
            // gives 0, 63, 127, 191, 255.
            const int32_t ramp = width > 1 ? x * 255 / (width - 1) : 128;
            const int32_t fall = height > 1 ? y * 255 / (height - 1) : 128;
            switch (content) {
            case Content::noise:
                pixel[0] = uint8_t(random());
                pixel[1] = uint8_t(random());
                pixel[2] = uint8_t(random());
                break;
            case Content::fewColours: {
                const uint8_t *colour = palette[random() % 5];
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
                break;
            }
            case Content::grey:
                // 24 levels, 0 to 253 in steps of 11.
                pixel[0] = pixel[1] = pixel[2] = uint8_t(random() % 24 * 11);
                break;
            case Content::flat:
                pixel[0] = flatRed;
                pixel[1] = flatGreen;
                pixel[2] = flatBlue;
                break;
            case Content::gradient:
                pixel[0] = uint8_t(ramp);
                pixel[1] = uint8_t(fall);
                pixel[2] = uint8_t((ramp + fall) / 2);
                break;
            case Content::photo: {
                const int32_t texture = ((x / 3 + y / 5) % 7) * 4;
                const int32_t grain = int32_t(random() % 25) - 12;
                // Before clamping, red spans -12 to 227 and blue can reach 279; a plain cast would
                // wrap these, -12 to 244 and 279 to 23.
                pixel[0] = clampByte(ramp * 3 / 4 + texture + grain);
                pixel[1] = clampByte(fall / 2 + ramp / 4 + grain);
                pixel[2] = clampByte(255 - fall + texture / 2 - grain);
                break;
            }
            }
            // Alpha is noise in every kind, flat included.
            pixel[3] = uint8_t(random());
        }
    }
    return frame;
}

void changePixels(std::vector<uint8_t> &frame, int64_t count,
                  std::mt19937 &random)
{
    // The frame must hold at least one pixel when count is positive, as the modulo below divides
    // by this.
    const uint64_t pixels = frame.size() / 4;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t *pixel = &frame[(random() % pixels) * 4];
        pixel[0] = uint8_t(random());
        pixel[1] = uint8_t(random());
        pixel[2] = uint8_t(random());
    }
}
