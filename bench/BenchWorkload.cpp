#include "BenchWorkload.h"

#include "TS_Frames.h"

#include <random>

namespace
{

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
    std::vector<uint8_t> still;
    if (workload.picture == Picture::flatStatic)
        still = makeFrame(TS_Content::regions, width, height, random);
    else if (workload.picture == Picture::photoStatic)
        still = makeFrame(TS_Content::rendered, width, height, random);

    std::vector<std::vector<uint8_t>> frames;
    for (int index = 0; index < count; ++index) {
        std::vector<uint8_t> frame;
        switch (workload.picture) {
        case Picture::gradient:
            frame = makeFrame(TS_Content::ramps, width, height, random, index);
            break;
        case Picture::photo:
            frame = makeFrame(TS_Content::rendered, width, height, random, index);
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
