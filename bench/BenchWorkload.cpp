#include "BenchWorkload.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{

uint8_t clampByte(double value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

const char *pictureName(Picture picture)
{
    switch (picture) {
    case Picture::gradient:
        return "gradient";
    case Picture::photo:
        return "photo";
    case Picture::flatStatic:
        return "static";
    case Picture::photoStatic:
        return "staticphoto";
    }
    return "";
}

// Low-frequency shapes and shading, as a rendered picture has them.
void smoothPicture(double u, double v, double phase, double rgb[3])
{
    const double pi = 3.14159265358979;
    const double sky = 0.5 + 0.5 * std::sin(pi * (v + 0.3 * u) + phase);
    const double hill = 0.5 + 0.5 * std::cos(2.3 * pi * u - 1.7 * v + phase);
    const double sun =
        std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3)) * 18);
    rgb[0] = 40 + 150 * hill * (1 - v) + 90 * sun;
    rgb[1] = 60 + 110 * sky * v + 70 * hill * (1 - v) + 60 * sun;
    rgb[2] = 90 + 140 * sky * (1 - 0.5 * hill) + 20 * sun;
}

void paintPhoto(std::vector<uint8_t> &frame, int32_t width, int32_t height,
                double phase, std::mt19937 &random)
{
    std::normal_distribution<double> grain(0, 6);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double rgb[3];
            smoothPicture(double(x) / width, double(y) / height, phase, rgb);
            const double texture = 10 * std::sin(x * 0.21) * std::cos(y * 0.17);
            uint8_t *pixel = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = clampByte(rgb[c] + texture + grain(random));
            pixel[3] = 255;
        }
}

void paintFlat(std::vector<uint8_t> &frame, int32_t width, int32_t height)
{
    static const uint8_t colours[6][3] = {{32, 32, 40},   {220, 220, 220},
                                          {200, 60, 50},  {60, 160, 80},
                                          {50, 90, 200},  {240, 200, 40}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int region = (x * 3 / width) + (y * 2 / height) * 3;
            uint8_t *pixel = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            pixel[0] = colours[region][0];
            pixel[1] = colours[region][1];
            pixel[2] = colours[region][2];
            pixel[3] = 255;
        }
}

// A square of one twentieth of the width with a shaded ball in it, moved
// along a diagonal.
void paintMovingSquare(std::vector<uint8_t> &frame, int32_t width,
                       int32_t height, int index)
{
    const int32_t side = width / 20;
    const int32_t left = (index * side / 3) % (width - side);
    const int32_t top = (index * side / 5) % (height - side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const double dx = (x - side / 2.0) / side;
            const double dy = (y - side / 2.0) / side;
            const double light = std::max(0.0, 1 - 3 * (dx * dx + dy * dy));
            uint8_t *pixel = &frame[(size_t(top + y) * size_t(width) +
                                     size_t(left + x)) * 4];
            pixel[0] = clampByte(30 + 220 * light);
            pixel[1] = clampByte(20 + 120 * light);
            pixel[2] = clampByte(60 + 60 * light);
        }
}

}

std::string Workload::name() const
{
    return std::to_string(width) + "x" + std::to_string(height) + "/" +
           pictureName(picture) + "/" + (diffusion ? "dither" : "nearest");
}

std::vector<std::vector<uint8_t>> makeFrames(const Workload &workload,
                                             int count)
{
    const int32_t width = workload.width;
    const int32_t height = workload.height;
    std::mt19937 random(12345);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> still(size_t(width) * size_t(height) * 4);
    if (workload.picture == Picture::flatStatic)
        paintFlat(still, width, height);
    else if (workload.picture == Picture::photoStatic)
        paintPhoto(still, width, height, 0, random);

    for (int index = 0; index < count; ++index) {
        std::vector<uint8_t> frame(still.size());
        switch (workload.picture) {
        case Picture::gradient:
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    uint8_t *pixel =
                        &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
                    const double u = double(x + 4 * index) / width;
                    const double v = double(y) / height;
                    pixel[0] = clampByte(255 * u * 0.8);
                    pixel[1] = clampByte(255 * v);
                    pixel[2] = clampByte(255 * (1 - 0.5 * u - 0.4 * v));
                    pixel[3] = 255;
                }
            break;
        case Picture::photo:
            paintPhoto(frame, width, height, 0.05 * index, random);
            break;
        case Picture::flatStatic:
        case Picture::photoStatic:
            frame = still;
            paintMovingSquare(frame, width, height, index);
            break;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}
