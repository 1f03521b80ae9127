/*
 * Shrinks frames by replacing each square block of pixels with its mean. ZR_ScaledSource::plane
 * reads a full-size plane from the wrapped source, has ZR_Scaling settle the block size for those
 * dimensions, and passes both to ZR_scalePlane. That feeds the rows from the top down to a
 * ZR_PlaneScaler, which keeps running sums for one row of blocks and writes their means once a row
 * of another block row arrives. The last block row has no such successor, so finish must follow
 * the last addRow.
 */
#include "ZR_ScaledSource.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <utility>

bool
ZR_Scaling::factorFor(int frame, int32_t width, int32_t height, int32_t &n,
                      std::string &message) const
{
    // A factor of 0 selects the size limit, so maxSize must be at least 1 here: it is the divisor.
    // Rounding up keeps the longer side within the limit: 1920 with maxSize 500 gives 2419 / 500 =
    // 4, and so 480 pixels, where 3 would leave 640.
    if (factor == 0) {
        const int32_t longer = std::max(width, height);
        n = std::max<int32_t>(1, (longer + maxSize - 1) / maxSize);
        return true;
    }
    // A block exactly as large as a side still passes and reduces that side to one pixel.
    if (factor > width || factor > height) {
        message = "frame " + std::to_string(frame) + ": --scale " +
                  std::to_string(factor) + " is larger than the " +
                  std::to_string(width) + " x " + std::to_string(height) +
                  " picture";
        return false;
    }
    n = factor;
    return true;
}

ZR_ScaledSource::ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> wrapped,
                                 ZR_Scaling chosen)
    : source(std::move(wrapped)), scaling(chosen)
{
}

std::unique_ptr<ZR_ScaledSource>
ZR_ScaledSource::byFactor(std::unique_ptr<ZR_FrameSource> source,
                          int32_t factor)
{
    return std::unique_ptr<ZR_ScaledSource>(
        new ZR_ScaledSource(std::move(source), ZR_Scaling{factor, 0}));
}

std::unique_ptr<ZR_ScaledSource>
ZR_ScaledSource::toMaxSize(std::unique_ptr<ZR_FrameSource> source,
                           int32_t maxSize)
{
    return std::unique_ptr<ZR_ScaledSource>(
        new ZR_ScaledSource(std::move(source), ZR_Scaling{0, maxSize}));
}

bool
ZR_ScaledSource::plane(int frame, const std::string &name,
                       ZR_Plane &image, std::string &message) const
{
    // The picture at its size lives only while it is reduced: kept for the
    // next frame, it would stay with every thread that ever read one, and
    // with the frames read ahead, at its full size.
    ZR_Plane full;
    if (!source->plane(frame, name, full, message))
        return false;

    int32_t n = 0;
    // The size is known only after the read, so under a size limit frames of different sizes can
    // get different block sizes.
    if (!scaling.factorFor(frame, full.width(), full.height(), n, message))
        return false;
    ZR_scalePlane(full, n, image);
    // Both planes were there at once.
    image.setReadingMemory(full.readingMemory() + image.bytes().capacity());
    return true;
}

void
ZR_scalePlane(const ZR_Plane &plane, int32_t factor, ZR_Plane &result)
{
    const int32_t width = plane.width(), height = plane.height();
    ZR_PlaneScaler scaler(result, plane.name(), width, height,
                          plane.components(), factor);
    // addRow counts rows from the top and the plane from the bottom, so in a plane 5 rows high top
    // 0 reads row 4.
    for (int32_t top = 0; top < height; ++top)
        scaler.addRow(top, 0, width, plane.pixel(0, height - 1 - top),
                      plane.type(), plane.pixelBytes());
    scaler.finish();
    result.setSceneLinear(plane.sceneLinear());
}

namespace {

// Rounds up so that leftover pixels get a block of their own: side 10 with factor 4 gives 13 / 4 =
// 3 blocks, the last 2 pixels wide.
int32_t
reduced(int32_t side, int32_t factor)
{
    return (side + factor - 1) / factor;
}

float
halfAt(const uint8_t *at)
{
    uint16_t bits;
    // Copied rather than read through a cast pointer, since the bytes need not be aligned for the
    // type.
    std::memcpy(&bits, at, sizeof bits);
    Imath::half h;
    h.setBits(bits);
    return float(h);
}

float
floatAt(const uint8_t *at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Adds each pixel's components to the sums of its block.
template <float (*read)(const uint8_t *)>
void
addPixels(double *sums, int components, int32_t factor, int32_t left,
          int32_t count, const uint8_t *pixels, size_t pixelStride,
          size_t componentBytes)
{
    for (int32_t i = 0; i < count; ++i, pixels += pixelStride) {
        // The block comes from the picture column, not from i, so a run may start inside a block:
        // with left 6 and factor 4, pixel 0 goes to block 1 and pixel 2 to block 2.
        double *to = sums + size_t((left + i) / factor) * size_t(components);
        for (int c = 0; c < components; ++c)
            to[c] += double(read(pixels + size_t(c) * componentBytes));
    }
}

}  // namespace

ZR_PlaneScaler::ZR_PlaneScaler(ZR_Plane &into, std::string name,
                               int32_t pictureWidth, int32_t pictureHeight,
                               int componentCount, int32_t blockSize)
    : result(into), width(pictureWidth), height(pictureHeight),
      components(componentCount), factor(blockSize)
{
    result.reset(std::move(name), reduced(width, factor),
                 reduced(height, factor), components,
                 ZR_ComponentType::Float32);
    // Sized from the result's width, so this has to come after the reset.
    sums.assign(size_t(result.width()) * size_t(components), 0.0);
}

bool
ZR_PlaneScaler::byteCount(int32_t width, int32_t height, int components,
                          int32_t factor, size_t &bytes)
{
    size_t plane = 0;
    // The factor is tested first because reduced divides by it.
    if (factor < 1 ||
        !ZR_Plane::byteCount(reduced(width, factor), reduced(height, factor),
                             components, ZR_ComponentType::Float32, plane))
        return false;
    const size_t sumBytes =
        size_t(reduced(width, factor)) * size_t(components) * sizeof(double);
    return !__builtin_add_overflow(plane, sumBytes, &bytes);
}

void
ZR_PlaneScaler::addRow(int32_t row, int32_t left, int32_t count,
                       const uint8_t *pixels, ZR_ComponentType type,
                       size_t pixelStride)
{
    // With factor 4, rows 0 to 3 gather in block row 0 and row 4 writes it out. Going back to an
    // earlier block row would overwrite its means with partial ones.
    if (row / factor != blockRow) {
        flush();
        blockRow = row / factor;
    }
    if (type == ZR_ComponentType::Half)
        addPixels<halfAt>(sums.data(), components, factor, left, count, pixels,
                          pixelStride, 2);
    else
        addPixels<floatAt>(sums.data(), components, factor, left, count,
                           pixels, pixelStride, 4);
}

void
ZR_PlaneScaler::finish()
{
    flush();
    // A second finish then writes nothing, instead of replacing the last block row with zeros.
    blockRow = -1;
}

void
ZR_PlaneScaler::flush()
{
    if (blockRow < 0)
        return;
    // Raster rows count from the bottom, blocks from the top.
    const int32_t y = result.height() - 1 - blockRow;
    // Edge blocks are divided by the pixels they really cover: height 10 with factor 4 leaves 10 -
    // 8 = 2 rows for block row 2.
    const int32_t rows = std::min(factor, height - blockRow * factor);
    for (int32_t bx = 0; bx < result.width(); ++bx) {
        const int32_t columns = std::min(factor, width - bx * factor);
        const double count = double(rows) * double(columns);
        double *sum = sums.data() + size_t(bx) * size_t(components);
        for (int c = 0; c < components; ++c) {
            result.setComponent(bx, y, c, float(sum[c] / count));
            // Cleared here because the next block row adds into the same sums.
            sum[c] = 0.0;
        }
    }
}
