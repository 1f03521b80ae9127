/*
 * Computes the planes of a looping animation from the frame number alone, with no state kept
 * between calls. The frame becomes a phase in [0, 1), from which sampleAt works out a pixel's
 * colour and coverage together; plane then stores the part that the requested name needs.
 */
#include "ZR_DemoSource.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double discRadius = 34.0;

// Saturated and muted colours side by side, so that a palette has to hold
// both the gradient and exact flat colours.
constexpr float swatches[8][3] = {
    {0.90f, 0.10f, 0.10f}, {1.00f, 0.55f, 0.00f}, {0.95f, 0.90f, 0.15f}, {0.15f, 0.70f, 0.25f},
    {0.10f, 0.75f, 0.85f}, {0.15f, 0.25f, 0.85f}, {0.65f, 0.20f, 0.75f}, {0.50f, 0.50f, 0.50f}};

struct Sample {
    float colour[3];
    float coverage;
};

Sample sampleAt(int32_t x, int32_t pictureRow, double phase)
{
    Sample sample;
    if (pictureRow >= ZR_DemoSource::stripTop) {
        // With a width of 480 a swatch is 60 pixels wide: x = 59 gives 472 / 480 = 0, and x = 479
        // gives 3832 / 480 = 7, the last index.
        const float *swatch = swatches[x * 8 / ZR_DemoSource::width];
        std::copy(swatch, swatch + 3, sample.colour);
        sample.coverage = 0.0f;
        return sample;
    }

    const double u = double(x) / (ZR_DemoSource::width - 1);
    const double v = double(pictureRow) / (ZR_DemoSource::stripTop - 1);
    const double angle = 2.0 * pi * (u - phase);
    const double shade = 0.55 + 0.45 * (1.0 - v);
    double colour[3] = {0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::cos(angle - 2.0 * pi / 3.0),
                        0.5 + 0.4 * std::cos(angle + 2.0 * pi / 3.0)};
    for (double &c : colour)
        c *= shade;

    const double centreX = ZR_DemoSource::width / 2.0 + 150.0 * std::cos(2.0 * pi * phase);
    // The sine runs twice per loop against the cosine's once, which draws the eight. The centre
    // stays between rows 60 and 170, so the disc never reaches the strip at row 230.
    const double centreY = 115.0 + 55.0 * std::sin(4.0 * pi * phase);
    const double distance = std::hypot(x + 0.5 - centreX, pictureRow + 0.5 - centreY);
    // The edge fades over one pixel: coverage is 1 up to a distance of 33.5, 0.5 at 34 and 0 from
    // 34.5 on.
    const double coverage = std::clamp(discRadius + 0.5 - distance, 0.0, 1.0);
    const double glow = 0.8 + 0.2 * std::max(0.0, 1.0 - distance / discRadius);
    const double disc[3] = {1.0 * glow, 0.9 * glow, 0.55 * glow};
    for (int c = 0; c < 3; ++c)
        sample.colour[c] = float(colour[c] + (disc[c] - colour[c]) * coverage);
    sample.coverage = float(coverage);
    return sample;
}

}  // namespace

bool ZR_DemoSource::plane(int frame, const std::string &name, ZR_Plane &image,
                          std::string &message) const
{
    int components;
    if (name == "C")
        components = 3;
    else if (name == "A")
        components = 1;
    else {
        message = "frame " + std::to_string(frame) + ", demo: no plane \"" + name +
                  "\" (planes: \"C\", \"A\")";
        return false;
    }

    // Adding frameCount brings a negative remainder back into 0 to 47: frames 1 and 49 give 0,
    // frame 0 gives -1 and then 47. The 64-bit subtraction keeps the lowest int from overflowing.
    const int64_t step = ((int64_t(frame) - 1) % frameCount + frameCount) % frameCount;
    const double phase = double(step) / frameCount;

    image.reset(name, width, height, components, ZR_ComponentType::Float32);
    for (int32_t pictureRow = 0; pictureRow < height; ++pictureRow) {
        // Picture rows count from the top and plane rows from the bottom, so picture row 0 goes to
        // plane row 269.
        const int32_t row = height - 1 - pictureRow;
        for (int32_t x = 0; x < width; ++x) {
            const Sample sample = sampleAt(x, pictureRow, phase);
            if (components == 1)
                image.setComponent(x, row, 0, sample.coverage);
            else
                for (int c = 0; c < 3; ++c)
                    image.setComponent(x, row, c, sample.colour[c]);
        }
    }
    return true;
}
