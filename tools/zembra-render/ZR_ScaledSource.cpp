/*
 * Wraps another source and shrinks the planes it delivers by averaging square blocks of pixels.
 * plane() fetches the full picture into the caller's image, settles the block size from either the
 * fixed factor or the size limit, and lets ZR_scalePlane fill a second image that is then swapped
 * in. A factor of 0 is what selects the size limit.
 */
#include "ZR_ScaledSource.h"

#include <algorithm>
#include <utility>
#include <vector>

ZR_ScaledSource::ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> wrapped,
                                 int32_t blockSize, int32_t longestSide)
    : source(std::move(wrapped)), factor(blockSize), maxSize(longestSide)
{
}

// The factor must be at least 1: a 0 would select the other mode, which divides by maxSize, and
// that is 0 here.
std::unique_ptr<ZR_ScaledSource>
ZR_ScaledSource::byFactor(std::unique_ptr<ZR_FrameSource> source,
                          int32_t factor)
{
    return std::unique_ptr<ZR_ScaledSource>(
        new ZR_ScaledSource(std::move(source), factor, 0));
}

std::unique_ptr<ZR_ScaledSource>
ZR_ScaledSource::toMaxSize(std::unique_ptr<ZR_FrameSource> source,
                           int32_t maxSize)
{
    return std::unique_ptr<ZR_ScaledSource>(
        new ZR_ScaledSource(std::move(source), 0, maxSize));
}

bool
ZR_ScaledSource::plane(int frame, const std::string &name,
                       ZR_PlaneImage &image, std::string &message) const
{
    ZR_PlaneImage &full = image;
    if (!source->plane(frame, name, full, message))
        return false;

    int32_t n = factor;
    if (n == 0)
    {
        const int32_t longer = std::max(full.width(), full.height());
        // Division rounded up: a longer side of 1920 with maxSize 500 gives 2419 / 500 = 4, hence
        // 480 pixels, where rounding down to 3 would give 640. A picture already within the limit
        // gets 1 and keeps its size.
        n = std::max<int32_t>(1, (longer + maxSize - 1) / maxSize);
    }
    else if (n > full.width() || n > full.height())
    {
        message = "frame " + std::to_string(frame) + ": --scale " +
                  std::to_string(n) + " is larger than the " +
                  std::to_string(full.width()) + " x " +
                  std::to_string(full.height()) + " picture";
        return false;
    }
    // The plane is scaled into a buffer that stays with the thread and
    // then trades places with it, so that neither is taken afresh for the
    // next frame.
    thread_local ZR_PlaneImage scaled;
    ZR_scalePlane(full, n, scaled);
    std::swap(image, scaled);
    return true;
}

void
ZR_scalePlane(const ZR_PlaneImage &plane, int32_t factor, ZR_PlaneImage &result)
{
    const int32_t width = plane.width(), height = plane.height();
    // Rounded up so that leftover pixels get a block of their own: width 5 with factor 2 gives 3
    // columns.
    const int32_t outWidth = (width + factor - 1) / factor;
    const int32_t outHeight = (height + factor - 1) / factor;
    const int components = plane.components();
    result.reset(plane.name(), outWidth, outHeight, components,
                 ZR_ComponentType::Float32);
    result.setSceneLinear(plane.sceneLinear());

    // Raster rows count from the bottom, blocks from the top: block row b
    // covers picture rows b N ... b N + N - 1 counted from the top.
    std::vector<double> sums(size_t(outWidth) * size_t(components));
    for (int32_t by = 0; by < outHeight; ++by)
    {
        std::fill(sums.begin(), sums.end(), 0.0);
        const int32_t top = by * factor;
        const int32_t rows = std::min(factor, height - top);
        for (int32_t r = 0; r < rows; ++r)
        {
            // For height 5 and factor 2, the top block reads rows 4 and 3, and the last block has
            // one row left, row 0.
            const int32_t y = height - 1 - (top + r);
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < components; ++c)
                    sums[size_t(x / factor) * size_t(components) + size_t(c)] +=
                        double(plane.component(x, y, c));
        }
        for (int32_t bx = 0; bx < outWidth; ++bx)
        {
            const int32_t columns = std::min(factor, width - bx * factor);
            // Dividing by the pixels really summed, not by factor squared, keeps partial edge
            // blocks from turning darker.
            const double count = double(rows) * double(columns);
            for (int c = 0; c < components; ++c)
                result.setComponent(
                    bx, outHeight - 1 - by, c,
                    float(sums[size_t(bx) * size_t(components) + size_t(c)] /
                          count));
        }
    }
}
