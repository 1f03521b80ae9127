#pragma once

#include "ZR_FrameSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How much smaller frames are made: by a block size given (--scale N), or
// by the smallest that brings the longer side within maxSize pixels
// (--max-size), which may be 1. Neither when both are 0.
struct ZR_Scaling {
    int32_t factor = 0;
    int32_t maxSize = 0;

    bool any() const { return factor != 0 || maxSize != 0; }

    // The block size for a width x height picture of frame; false with
    // "frame F: --scale N is larger than the W x H picture" when a given
    // block does not fit it.
    bool factorFor(int frame, int32_t width, int32_t height, int32_t &n,
                   std::string &message) const;
};

// Smaller frames from another source: each side 1/N of its size, rounded
// up, every output pixel the mean of an N x N block of the input (blocks
// start at the picture's top left corner; those at the right and bottom
// edges average the pixels they have). The mean is taken in the source's own
// values, so a scene-linear source is averaged in linear light, before any
// display transform. Output planes are float32 and keep the input's name,
// component count and kind of values.
class ZR_ScaledSource : public ZR_FrameSource {
public:
    static std::unique_ptr<ZR_ScaledSource>
    byFactor(std::unique_ptr<ZR_FrameSource> source, int32_t factor);
    static std::unique_ptr<ZR_ScaledSource>
    toMaxSize(std::unique_ptr<ZR_FrameSource> source, int32_t maxSize);

    // As the wrapped source, and false as ZR_Scaling::factorFor when a
    // block does not fit the frame.
    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> source, ZR_Scaling scaling);

    std::unique_ptr<ZR_FrameSource> source;
    ZR_Scaling scaling;
};

// Makes result the plane reduced by factor as ZR_ScaledSource describes, in
// result's own storage where it is large enough; factor at least 1 and at
// most the plane's width and height. result must not be plane.
void ZR_scalePlane(const ZR_Plane &plane, int32_t factor, ZR_Plane &result);

// The reduction of ZR_scalePlane made from a picture's rows as a reader
// comes to them, top to bottom, so that the picture is never held at its
// own size: only the result and one row of block sums are. Each block's
// pixels are summed in the order ZR_scalePlane sums them (rows top to
// bottom, each left to right), and pixels never given count as 0, so the
// result is the very plane that reducing the whole picture gives.
class ZR_PlaneScaler {
public:
    // Makes result the zero-filled reduction of a width x height picture of
    // this name and component count (1 to 4) by factor (at least 1, at most
    // width and height). Throws as ZR_Plane::reset.
    ZR_PlaneScaler(ZR_Plane &result, std::string name, int32_t width,
                   int32_t height, int components, int32_t factor);

    // The bytes of such a result and of the sums, false when they do not
    // fit in memory's address range.
    static bool byteCount(int32_t width, int32_t height, int components,
                          int32_t factor, size_t &bytes);

    // Adds count pixels of picture row `row` (counted from the top), the
    // first at column left: pixel i's components lie one after the other,
    // of type, from pixels + i * pixelStride. Rows come in increasing order,
    // each once, inside the picture.
    void addRow(int32_t row, int32_t left, int32_t count, const uint8_t *pixels,
                ZR_ComponentType type, size_t pixelStride);

    // Writes the block row of the last rows given; result is complete.
    void finish();

private:
    void flush();

    ZR_Plane &result;
    int32_t width;
    int32_t height;
    int components;
    int32_t factor;
    // The block row being summed, -1 before the first row.
    int32_t blockRow = -1;
    std::vector<double> sums;
};
