/*
 * Makes the RGBA frames that a workload describes. Drawn pictures come from makeFrame with one
 * seeded generator; the real-photo ones are cut out of a decoded JPEG, loaded once per call at a
 * scale that covers the frame. Still pictures are built once before the loop and copied for each
 * frame, while the others are produced afresh from the frame's index.
 */
#include "BenchWorkload.h"

#include "BenchPhoto.h"
#include "TS_Frames.h"

#include <random>

namespace {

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
    case Picture::photoPan:
        return "photopan";
    case Picture::photoSprite:
        return "photosprite";
    }
    return "";
}

// The frame-sized window of the photograph at (left, top).
void cropPhoto(const BenchPhoto &photo, int32_t left, int32_t top, std::vector<uint8_t> &frame,
               int32_t width, int32_t height)
{
    frame.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *from =
                &photo.rgb[(size_t(top + y) * size_t(photo.width) + size_t(left + x)) * 3];
            uint8_t *to = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
}

// The photograph at the scale that leaves the most room around the frame
// while still covering it.
bool photoFor(int32_t width, int32_t height, BenchPhoto &photo)
{
    // Goes from the smallest decode to the largest and stops at the first with a quarter of the
    // width and 16 rows to spare: a 640x360 frame needs at least 800x376.
    for (int denominator : {8, 4, 2, 1}) {
        if (!loadPhoto(photoPath, denominator, photo))
            return false;
        if (photo.width >= width + width / 4 && photo.height >= height + 16)
            return true;
    }
    // Here the photo is at full size. Without the margin it still serves if it covers the frame,
    // which cropPhoto needs, as it does no bounds check.
    return photo.width >= width && photo.height >= height;
}

}  // namespace

const char *const photoPath = "/usr/share/backgrounds/mate/nature/Garden.jpg";
const char *const photoPackage = "mate-backgrounds";

// The name also serves as a cache key in the encoder benchmarks, so each field has to take part in
// it.
std::string Workload::name() const
{
    return std::to_string(width) + "x" + std::to_string(height) + "/" + pictureName(picture) + "/" +
           (diffusion ? "dither" : "nearest");
}

std::vector<std::vector<uint8_t>> makeFrames(const Workload &workload, int count)
{
    const int32_t width = workload.width;
    const int32_t height = workload.height;
    std::mt19937 random(12345);
    std::vector<uint8_t> still;
    if (workload.picture == Picture::flatStatic)
        still = makeFrame(TS_Content::regions, width, height, random);
    else if (workload.picture == Picture::photoStatic)
        still = makeFrame(TS_Content::rendered, width, height, random);
    BenchPhoto photo;
    const bool real =
        workload.picture == Picture::photoPan || workload.picture == Picture::photoSprite;
    // Callers recognise an unreadable or too small photograph by the empty list.
    if (real && !photoFor(width, height, photo))
        return {};
    if (workload.picture == Picture::photoSprite)
        cropPhoto(photo, (photo.width - width) / 2, (photo.height - height) / 2, still, width,
                  height);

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
        case Picture::photoSprite:
            // Each frame starts from a fresh copy, so the square leaves no trail of its earlier
            // positions.
            frame = still;
            paintMovingSquare(frame, width, height, index);
            break;
        case Picture::photoPan: {
            // Three pixels right and one down a frame, back and forth.
            const int32_t roomX = photo.width - width;
            const int32_t roomY = photo.height - height;
            // A triangle wave with a period of twice the room. With roomX 160, frame 60 gives 180,
            // which is past 160 and is folded back to 320 - 180 = 140. A room of zero is kept away
            // from the modulo.
            const int32_t stepX = roomX > 0 ? (3 * index) % (2 * roomX) : 0;
            const int32_t stepY = roomY > 0 ? index % (2 * roomY) : 0;
            cropPhoto(photo, stepX <= roomX ? stepX : 2 * roomX - stepX,
                      stepY <= roomY ? stepY : 2 * roomY - stepY, frame, width, height);
            break;
        }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}
