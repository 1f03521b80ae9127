/*
 * Paints synthetic RGBA pictures for tests, four bytes a pixel with rows packed one after another.
 * makeFrame allocates a frame and passes it to the painter for the requested content, while
 * changePixels and paintMovingSquare alter a frame that already exists. Randomness comes from the
 * caller's generator, so the same seed and the same order of calls give the same frames again, and
 * an added or dropped draw changes what follows it.
 */
#include "TS_Frames.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t clampByte(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// Clamps first and then rounds to the nearest integer, halves upwards: 2.5 gives 3, 254.6 gives
// 255 and -3 gives 0.
uint8_t roundByte(double value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

// Does not check its range: x must be below width and y below the frame's height. At width 64,
// pixel (2, 1) starts at byte (64 + 2) * 4 = 264.
uint8_t *pixelAt(std::vector<uint8_t> &frame, int32_t width, int32_t x, int32_t y)
{
    return &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
}

// The test kinds, every byte of them drawn from `random` in pixel order.
void paintTestContent(std::vector<uint8_t> &frame, TS_Content content, int32_t width,
                      int32_t height, std::mt19937 &random)
{
    static const uint8_t palette[5][3] = {
        {0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {200, 200, 30}};
    // Drawn for all contents, though just flat uses them. Moving these draws into that case would
    // change the bytes of the other kinds for a given seed.
    const uint8_t flatRed = uint8_t(random());
    const uint8_t flatGreen = uint8_t(random());
    const uint8_t flatBlue = uint8_t(random());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = pixelAt(frame, width, x, y);
            // Runs from 0 at the left edge to exactly 255 at the right: at width 64, x = 1 gives 4
            // and x = 63 gives 255. A width of 1 takes 128, which avoids dividing by zero; the
            // height is treated alike.
            const int32_t ramp = width > 1 ? x * 255 / (width - 1) : 128;
            const int32_t fall = height > 1 ? y * 255 / (height - 1) : 128;
            switch (content) {
            case TS_Content::noise:
                pixel[0] = uint8_t(random());
                pixel[1] = uint8_t(random());
                pixel[2] = uint8_t(random());
                break;
            case TS_Content::fewColours: {
                const uint8_t *colour = palette[random() % 5];
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
                break;
            }
            case TS_Content::grey:
                // One of 24 grey levels, 0, 11, 22 and so on up to 253.
                pixel[0] = pixel[1] = pixel[2] = uint8_t(random() % 24 * 11);
                break;
            case TS_Content::flat:
                pixel[0] = flatRed;
                pixel[1] = flatGreen;
                pixel[2] = flatBlue;
                break;
            case TS_Content::gradient:
                pixel[0] = uint8_t(ramp);
                pixel[1] = uint8_t(fall);
                pixel[2] = uint8_t((ramp + fall) / 2);
                break;
            case TS_Content::photo: {
                // Small blocks in steps of 4, from 0 to 24. The grain added to them runs from -12
                // to 12, so sums can leave the byte range: blue can reach 255 + 12 + 12 = 279,
                // hence clampByte.
                const int32_t texture = ((x / 3 + y / 5) % 7) * 4;
                const int32_t grain = int32_t(random() % 25) - 12;
                pixel[0] = clampByte(ramp * 3 / 4 + texture + grain);
                pixel[1] = clampByte(fall / 2 + ramp / 4 + grain);
                pixel[2] = clampByte(255 - fall + texture / 2 - grain);
                break;
            }
            default:
                break;
            }
            // Alpha is random as well, unlike the opaque pictures below, and takes one draw per
            // pixel even where the colour takes none.
            pixel[3] = uint8_t(random());
        }
    }
}

// Low-frequency shapes and shading, as a rendered picture has them.
void smoothPicture(double u, double v, double phase, double rgb[3])
{
    const double pi = 3.14159265358979;
    const double sky = 0.5 + 0.5 * std::sin(pi * (v + 0.3 * u) + phase);
    const double hill = 0.5 + 0.5 * std::cos(2.3 * pi * u - 1.7 * v + phase);
    // A bright spot fixed at u = 0.7, v = 0.3. The phase moves sky and hill but not this.
    const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3)) * 18);
    rgb[0] = 40 + 150 * hill * (1 - v) + 90 * sun;
    rgb[1] = 60 + 110 * sky * v + 70 * hill * (1 - v) + 60 * sun;
    rgb[2] = 90 + 140 * sky * (1 - 0.5 * hill) + 20 * sun;
}

void paintRendered(std::vector<uint8_t> &frame, int32_t width, int32_t height, double phase,
                   std::mt19937 &random)
{
    // Normal noise with a deviation of 6, drawn separately for the three channels. It has no
    // bound, so the sum must go through roundByte.
    std::normal_distribution<double> grain(0, 6);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double rgb[3];
            smoothPicture(double(x) / width, double(y) / height, phase, rgb);
            const double texture = 10 * std::sin(x * 0.21) * std::cos(y * 0.17);
            uint8_t *pixel = pixelAt(frame, width, x, y);
            for (int c = 0; c < 3; ++c)
                pixel[c] = roundByte(rgb[c] + texture + grain(random));
            pixel[3] = 255;
        }
}

void paintRamps(std::vector<uint8_t> &frame, int32_t width, int32_t height, int32_t step)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = pixelAt(frame, width, x, y);
            // One step shifts the red ramp left by 4 pixels: x = 0 at step 1 has the value that x
            // = 4 had at step 0. Large steps run into roundByte's clamp.
            const double u = double(x + 4 * step) / width;
            const double v = double(y) / height;
            pixel[0] = roundByte(255 * u * 0.8);
            pixel[1] = roundByte(255 * v);
            pixel[2] = roundByte(255 * (1 - 0.5 * u - 0.4 * v));
            pixel[3] = 255;
        }
}

void paintRegions(std::vector<uint8_t> &frame, int32_t width, int32_t height)
{
    static const uint8_t colours[6][3] = {{32, 32, 40},  {220, 220, 220}, {200, 60, 50},
                                          {60, 160, 80}, {50, 90, 200},   {240, 200, 40}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Three columns by two rows, numbered 0 to 5. At width 64, x = 21 is still in column 0
            // and x = 22 starts column 1; the lower half adds 3.
            const int region = (x * 3 / width) + (y * 2 / height) * 3;
            uint8_t *pixel = pixelAt(frame, width, x, y);
            pixel[0] = colours[region][0];
            pixel[1] = colours[region][1];
            pixel[2] = colours[region][2];
            pixel[3] = 255;
        }
}

}  // namespace

// The step moves the phase of rendered by 0.05 and shifts ramps; the other kinds ignore it. Ramps
// and regions leave the generator untouched.
std::vector<uint8_t> makeFrame(TS_Content content, int32_t width, int32_t height,
                               std::mt19937 &random, int32_t step)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    switch (content) {
    case TS_Content::rendered:
        paintRendered(frame, width, height, 0.05 * step, random);
        break;
    case TS_Content::ramps:
        paintRamps(frame, width, height, step);
        break;
    case TS_Content::regions:
        paintRegions(frame, width, height);
        break;
    default:
        paintTestContent(frame, content, width, height, random);
        break;
    }
    return frame;
}

// Pixels are picked with repetition, so count is an upper limit on how many change. Alpha is kept.
// The frame must not be empty when count is above 0, as the remainder would divide by zero.
void changePixels(std::vector<uint8_t> &frame, int64_t count, std::mt19937 &random)
{
    const uint64_t pixels = frame.size() / 4;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t *pixel = &frame[(random() % pixels) * 4];
        pixel[0] = uint8_t(random());
        pixel[1] = uint8_t(random());
        pixel[2] = uint8_t(random());
    }
}

void paintMovingSquare(std::vector<uint8_t> &frame, int32_t width, int32_t height, int32_t step)
{
    // At width 64 the side is 3, so left is step % 61 and the square starts again at the left edge
    // at step 61. Below width 20 the side is 0 and nothing is painted. The height must exceed the
    // side.
    const int32_t side = width / 20;
    const int32_t left = (step * side / 3) % (width - side);
    const int32_t top = (step * side / 5) % (height - side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const double dx = (x - side / 2.0) / side;
            const double dy = (y - side / 2.0) / side;
            // Brightest at the centre and 0 from a squared distance of 1/3 outwards. At the corner
            // (-0.5, -0.5) the formula gives -0.5, which max raises to 0.
            const double light = std::max(0.0, 1 - 3 * (dx * dx + dy * dy));
            uint8_t *pixel = pixelAt(frame, width, left + x, top + y);
            pixel[0] = roundByte(30 + 220 * light);
            pixel[1] = roundByte(20 + 120 * light);
            pixel[2] = roundByte(60 + 60 * light);
        }
}
