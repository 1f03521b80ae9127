#include "ZR_ScaledSource.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

ZR_Scaling ZR_Scaling::byFactor(int64_t numerator, int64_t denominator)
{
    const int64_t common = std::gcd(numerator, denominator);
    ZR_Scaling scaling;
    scaling.numerator = numerator / common;
    scaling.denominator = denominator / common;
    return scaling;
}

ZR_Scaling ZR_Scaling::toMaxSize(int32_t maxSize)
{
    ZR_Scaling scaling;
    scaling.maxSize = maxSize;
    return scaling;
}

namespace {

// side * numerator / denominator rounded to the nearest, halves up, at
// least 1; the product fits, side and numerator being at most 2^31 and
// the options' denominators at most 10^9.
int32_t scaledSide(int32_t side, int64_t numerator, int64_t denominator)
{
    const int64_t twice = 2 * int64_t(side) * numerator;
    return int32_t(std::max<int64_t>(1, (twice + denominator) / (2 * denominator)));
}

int32_t blocks(int32_t side, int32_t block) { return int32_t((int64_t(side) + block - 1) / block); }

}  // namespace

bool ZR_Scaling::reductionFor(int frame, int32_t width, int32_t height, ZR_Reduction &reduction,
                              std::string &message) const
{
    reduction = ZR_Reduction();
    reduction.width = width;
    reduction.height = height;
    if (maxSize != 0) {
        const int32_t longer = std::max(width, height);
        if (longer <= maxSize) {
            reduction.resultWidth = width;
            reduction.resultHeight = height;
            reduction.block = 1;
            return true;
        }
        reduction.resultWidth = scaledSide(width, maxSize, longer);
        reduction.resultHeight = scaledSide(height, maxSize, longer);
        return true;
    }
    if (numerator == 1) {
        if (denominator > width || denominator > height) {
            message = "frame " + std::to_string(frame) + ": --scale " +
                      std::to_string(denominator) + " is larger than the " + std::to_string(width) +
                      " x " + std::to_string(height) + " picture";
            return false;
        }
        reduction.block = int32_t(denominator);
        reduction.resultWidth = blocks(width, reduction.block);
        reduction.resultHeight = blocks(height, reduction.block);
        return true;
    }
    reduction.resultWidth = scaledSide(width, numerator, denominator);
    reduction.resultHeight = scaledSide(height, numerator, denominator);
    return true;
}

ZR_ScaledSource::ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> wrapped, ZR_Scaling chosen)
    : source(std::move(wrapped)), scaling(chosen)
{
}

std::unique_ptr<ZR_ScaledSource> ZR_ScaledSource::create(std::unique_ptr<ZR_FrameSource> source,
                                                         ZR_Scaling scaling)
{
    return std::unique_ptr<ZR_ScaledSource>(new ZR_ScaledSource(std::move(source), scaling));
}

std::unique_ptr<ZR_ScaledSource> ZR_ScaledSource::byFactor(std::unique_ptr<ZR_FrameSource> source,
                                                           int32_t factor)
{
    return create(std::move(source), ZR_Scaling::byFactor(1, factor));
}

std::unique_ptr<ZR_ScaledSource> ZR_ScaledSource::toMaxSize(std::unique_ptr<ZR_FrameSource> source,
                                                            int32_t maxSize)
{
    return create(std::move(source), ZR_Scaling::toMaxSize(maxSize));
}

bool ZR_ScaledSource::plane(int frame, const std::string &name, ZR_Plane &image,
                            std::string &message) const
{
    // The picture at its size lives only while it is reduced: kept for the
    // next frame, it would stay with every thread that ever read one, and
    // with the frames read ahead, at its full size.
    ZR_Plane full;
    if (!source->plane(frame, name, full, message))
        return false;

    ZR_Reduction reduction;
    if (!scaling.reductionFor(frame, full.width(), full.height(), reduction, message))
        return false;
    ZR_scalePlane(full, reduction, image);
    // Both planes were there at once.
    image.setReadingMemory(full.readingMemory() + image.bytes().capacity());
    return true;
}

void ZR_scalePlane(const ZR_Plane &plane, const ZR_Reduction &reduction, ZR_Plane &result)
{
    const int32_t width = plane.width(), height = plane.height();
    ZR_PlaneScaler scaler(result, plane.name(), reduction, plane.components());
    for (int32_t top = 0; top < height; ++top)
        scaler.addRow(top, 0, width, plane.pixel(0, height - 1 - top), plane.type(),
                      plane.pixelBytes());
    scaler.finish();
    result.setSceneLinear(plane.sceneLinear());
}

// Weights are whole numbers: on a side of n pixels made m, a picture pixel
// is m / g units long and a footprint n / g, g their greatest common
// divisor. So they and their sums are exact, and where a footprint is a
// whole number of pixels every weight is 1, as in a block.
struct ZR_PlaneScaler::Axis {
    int32_t side, resultSide, block;
    // For each picture pixel: the result pixel it falls in first, its
    // weight there and in the next one (0 when it lies in the first alone).
    std::vector<int32_t> first;
    std::vector<double> weight, spill;
    // For each result pixel: the sum of the weights in it.
    std::vector<double> total;
    // Whether every weight is 1 and none spills: blocks, or footprints of
    // whole pixels.
    bool whole = true;

    Axis(int32_t n, int32_t m, int32_t b)
        : side(n), resultSide(m), block(b), first(size_t(n)), weight(size_t(n), 1.0),
          spill(size_t(n), 0.0), total(size_t(m), 0.0)
    {
        if (block != 0) {
            for (int32_t x = 0; x < side; ++x) {
                first[size_t(x)] = x / block;
                total[size_t(x / block)] += 1.0;
            }
            return;
        }
        const int64_t common = std::gcd(int64_t(side), int64_t(resultSide));
        const int64_t pixel = resultSide / common, footprint = side / common;
        for (int32_t x = 0; x < side; ++x) {
            const int64_t start = int64_t(x) * pixel, end = start + pixel;
            const int64_t in = start / footprint;
            const int64_t boundary = (in + 1) * footprint;
            first[size_t(x)] = int32_t(in);
            weight[size_t(x)] = double(std::min(end, boundary) - start);
            spill[size_t(x)] = double(std::max<int64_t>(0, end - boundary));
        }
        std::fill(total.begin(), total.end(), double(footprint));
        whole = pixel == 1;
    }

    static size_t bytesFor(int32_t n, int32_t m)
    {
        return size_t(n) * (sizeof(int32_t) + 2 * sizeof(double)) + size_t(m) * sizeof(double);
    }

    // The table a thread made last for this side, or a new one: a render's
    // frames share their sizes, and its threads keep no lock.
    static std::shared_ptr<const Axis> of(int32_t n, int32_t m, int32_t b)
    {
        thread_local std::vector<std::shared_ptr<const Axis>> recent;
        const auto same = [&](const std::shared_ptr<const Axis> &axis) {
            return axis->side == n && axis->resultSide == m && axis->block == b;
        };
        auto found = std::find_if(recent.begin(), recent.end(), same);
        if (found == recent.end()) {
            // Both sides of the last two sizes: a render's frames have one.
            if (recent.size() == 4)
                recent.pop_back();
            recent.insert(recent.begin(), std::make_shared<const Axis>(n, m, b));
            return recent.front();
        }
        std::rotate(recent.begin(), found, found + 1);
        return recent.front();
    }
};

namespace {

float halfAt(const uint8_t *at)
{
    uint16_t bits;
    std::memcpy(&bits, at, sizeof bits);
    Imath::half h;
    h.setBits(bits);
    return float(h);
}

float floatAt(const uint8_t *at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Adds each pixel's components, by its weights, to the sums of the result
// pixels it falls in: those of the row being summed by rowWeight and those
// of the next by rowSpill. The row is summed across first, into rowSums,
// then down, so that a pixel costs one product for each result pixel it
// falls in. A weight of 0 adds nothing, so that an infinite value stays in
// the pixels it lies in.
template <float (*read)(const uint8_t *)>
void addPixels(double *sums, double *nextSums, double *rowSums, int components,
               const ZR_PlaneScaler::Axis &across, double rowWeight, double rowSpill, int32_t left,
               int32_t count, const uint8_t *pixels, size_t pixelStride, size_t componentBytes)
{
    const int32_t *first = across.first.data() + left;
    // A row of weight 1 into whole columns adds the values themselves, as
    // blocks always did, and no reduction by whole blocks pays for weights.
    if (across.whole && rowWeight == 1.0 && rowSpill == 0.0) {
        for (int32_t i = 0; i < count; ++i, pixels += pixelStride) {
            double *to = sums + size_t(first[i]) * size_t(components);
            for (int c = 0; c < components; ++c)
                to[c] += double(read(pixels + size_t(c) * componentBytes));
        }
        return;
    }
    if (count < 1)
        return;
    const double *weight = across.weight.data() + left;
    const double *spill = across.spill.data() + left;
    const size_t from = size_t(first[0]) * size_t(components);
    const size_t to = (size_t(first[count - 1]) + 2) * size_t(components);
    const size_t end = std::min(to, size_t(across.resultSide) * size_t(components));
    std::fill(rowSums + from, rowSums + end, 0.0);
    for (int32_t i = 0; i < count; ++i, pixels += pixelStride) {
        double *at = rowSums + size_t(first[i]) * size_t(components);
        const double here = weight[i], there = spill[i];
        for (int c = 0; c < components; ++c) {
            const double value = double(read(pixels + size_t(c) * componentBytes));
            at[c] += here * value;
            if (there != 0.0)
                at[components + c] += there * value;
        }
    }
    for (size_t k = from; k < end; ++k)
        sums[k] += rowWeight * rowSums[k];
    if (rowSpill != 0.0)
        for (size_t k = from; k < end; ++k)
            nextSums[k] += rowSpill * rowSums[k];
}

}  // namespace

ZR_PlaneScaler::ZR_PlaneScaler(ZR_Plane &into, std::string name, const ZR_Reduction &reduction,
                               int componentCount)
    : result(into), components(componentCount),
      across(Axis::of(reduction.width, reduction.resultWidth, reduction.block)),
      down(Axis::of(reduction.height, reduction.resultHeight, reduction.block))
{
    result.reset(std::move(name), reduction.resultWidth, reduction.resultHeight, components,
                 ZR_ComponentType::Float32);
    sums.assign(size_t(result.width()) * size_t(components), 0.0);
    if (!down->whole)
        nextSums.assign(sums.size(), 0.0);
    if (!down->whole || !across->whole)
        acrossSums.assign(sums.size(), 0.0);
}

ZR_PlaneScaler::~ZR_PlaneScaler() = default;

bool ZR_PlaneScaler::byteCount(const ZR_Reduction &reduction, int components, size_t &bytes)
{
    size_t plane = 0;
    if (reduction.resultWidth < 1 || reduction.resultHeight < 1 ||
        !ZR_Plane::byteCount(reduction.resultWidth, reduction.resultHeight, components,
                             ZR_ComponentType::Float32, plane))
        return false;
    // Whole pixels need neither the next row's sums nor those across.
    const auto whole = [&](int32_t side, int32_t resultSide) {
        return reduction.block != 0 || side % resultSide == 0;
    };
    const bool wholeAcross = whole(reduction.width, reduction.resultWidth);
    const bool wholeDown = whole(reduction.height, reduction.resultHeight);
    const size_t rows = 1 + (wholeDown ? 0 : 1) + (wholeDown && wholeAcross ? 0 : 1);
    const size_t sumBytes =
        rows * size_t(reduction.resultWidth) * size_t(components) * sizeof(double);
    const size_t tableBytes = Axis::bytesFor(reduction.width, reduction.resultWidth) +
                              Axis::bytesFor(reduction.height, reduction.resultHeight);
    return !__builtin_add_overflow(plane, sumBytes, &bytes) &&
           !__builtin_add_overflow(bytes, tableBytes, &bytes);
}

void ZR_PlaneScaler::addRow(int32_t row, int32_t left, int32_t count, const uint8_t *pixels,
                            ZR_ComponentType type, size_t pixelStride)
{
    const int32_t into = down->first[size_t(row)];
    if (into != resultRow) {
        if (resultRow >= 0) {
            flush(resultRow, sums);
            // What the last row gave the next result row is its start.
            if (nextSummed && into == resultRow + 1)
                sums.swap(nextSums);
            else if (nextSummed)
                flush(resultRow + 1, nextSums);
        }
        nextSummed = false;
        resultRow = into;
    }
    const double rowWeight = down->weight[size_t(row)];
    const double rowSpill = down->spill[size_t(row)];
    nextSummed = nextSummed || rowSpill != 0.0;
    if (type == ZR_ComponentType::Half)
        addPixels<halfAt>(sums.data(), nextSums.data(), acrossSums.data(), components, *across,
                          rowWeight, rowSpill, left, count, pixels, pixelStride, 2);
    else
        addPixels<floatAt>(sums.data(), nextSums.data(), acrossSums.data(), components, *across,
                           rowWeight, rowSpill, left, count, pixels, pixelStride, 4);
}

void ZR_PlaneScaler::finish()
{
    if (resultRow >= 0) {
        flush(resultRow, sums);
        if (nextSummed)
            flush(resultRow + 1, nextSums);
    }
    resultRow = -1;
    nextSummed = false;
}

void ZR_PlaneScaler::flush(int32_t row, std::vector<double> &rowSums)
{
    // Raster rows count from the bottom, the picture's from the top.
    const int32_t y = result.height() - 1 - row;
    const double rows = down->total[size_t(row)];
    for (int32_t x = 0; x < result.width(); ++x) {
        const double count = rows * across->total[size_t(x)];
        double *sum = rowSums.data() + size_t(x) * size_t(components);
        for (int c = 0; c < components; ++c) {
            result.setComponent(x, y, c, float(sum[c] / count));
            sum[c] = 0.0;
        }
    }
}
