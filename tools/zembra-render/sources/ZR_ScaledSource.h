#pragma once

#include "ZR_FrameSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The size a width x height picture is made and how its pixels fall into
// the result's.
struct ZR_Reduction {
    int32_t width = 0, height = 0;
    int32_t resultWidth = 0, resultHeight = 0;
    // N when every result pixel is the mean of an N x N block of the
    // picture, blocks starting at its top left corner and those at the
    // right and bottom edges averaging the pixels they have; 0 when every
    // result pixel is the area mean of its footprint, width / resultWidth
    // by height / resultHeight pixels of the picture, input pixels it
    // covers in part counting by the part they share with it.
    int32_t block = 0;
};

// How much smaller frames are made; none when made by default.
//
// A factor (--scale) of 1/N, N whole, reduces by N x N blocks (so --scale 2
// and --scale 0.5 are one reduction); any other factor below 1 makes each
// side that part of its size, rounded to the nearest (halves up), at least
// 1. A size (--max-size) makes the longer side exactly that many pixels and
// the shorter in proportion, rounded likewise, at least 1, when the longer
// side is larger, and leaves the picture's size otherwise. Both of those
// take footprints; where they come out as whole blocks the result is the
// block reduction's to the byte.
struct ZR_Scaling {
    // Not an aggregate: the fields are the makers' to fill in.
    ZR_Scaling() {}

    // numerator / denominator, above 0 and at most 1.
    static ZR_Scaling byFactor(int64_t numerator, int64_t denominator);
    static ZR_Scaling toMaxSize(int32_t maxSize);

    bool any() const { return denominator != 0 || maxSize != 0; }

    // The reduction of a width x height picture of frame; false with
    // "frame F: --scale N is larger than the W x H picture" when a block of
    // 1/N does not fit it.
    bool reductionFor(int frame, int32_t width, int32_t height, ZR_Reduction &reduction,
                      std::string &message) const;

    // The factor in lowest terms, 0 / 0 for none.
    int64_t numerator = 0, denominator = 0;
    int32_t maxSize = 0;
};

// Smaller frames from another source, as ZR_Reduction describes. The means
// are taken in the source's own values, so a scene-linear source is averaged
// in linear light, before any display transform, and display values as they
// are. Output planes are float32 and keep the input's name, component count
// and kind of values.
class ZR_ScaledSource : public ZR_FrameSource {
public:
    static std::unique_ptr<ZR_ScaledSource> create(std::unique_ptr<ZR_FrameSource> source,
                                                   ZR_Scaling scaling);
    // 1/factor on each side, factor whole.
    static std::unique_ptr<ZR_ScaledSource> byFactor(std::unique_ptr<ZR_FrameSource> source,
                                                     int32_t factor);
    static std::unique_ptr<ZR_ScaledSource> toMaxSize(std::unique_ptr<ZR_FrameSource> source,
                                                      int32_t maxSize);

    // As the wrapped source, and false as ZR_Scaling::reductionFor when a
    // block does not fit the frame.
    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    ZR_ScaledSource(std::unique_ptr<ZR_FrameSource> source, ZR_Scaling scaling);

    std::unique_ptr<ZR_FrameSource> source;
    ZR_Scaling scaling;
};

// Makes result the plane reduced as reduction says (made for the plane's
// size), in result's own storage where it is large enough. result must not
// be plane.
void ZR_scalePlane(const ZR_Plane &plane, const ZR_Reduction &reduction, ZR_Plane &result);

// The reduction of ZR_scalePlane made from a picture's rows as a reader
// comes to them, top to bottom, so that the picture is never held at its
// own size: only the result and a row of sums are (three where pixels
// count in part). Each result pixel's weighted pixels are summed in the
// order ZR_scalePlane sums them (rows top to bottom, each left to right),
// and pixels never given count as 0, so the result is the very plane that
// reducing the whole picture gives.
class ZR_PlaneScaler {
public:
    // How one side's pixels fall into the result's: made once for each
    // size a thread reduces, not for every frame.
    struct Axis;

    // Makes result the zero-filled reduction of a picture of this name and
    // component count (1 to 4). Throws as ZR_Plane::reset.
    ZR_PlaneScaler(ZR_Plane &result, std::string name, const ZR_Reduction &reduction,
                   int components);
    ~ZR_PlaneScaler();

    // The bytes of such a result, the sums and the two sides' tables, false
    // when they do not fit in memory's address range.
    static bool byteCount(const ZR_Reduction &reduction, int components, size_t &bytes);

    // Adds count pixels of picture row `row` (counted from the top), the
    // first at column left: pixel i's components lie one after the other,
    // of type, from pixels + i * pixelStride. Rows come in increasing order,
    // each once, inside the picture.
    void addRow(int32_t row, int32_t left, int32_t count, const uint8_t *pixels,
                ZR_ComponentType type, size_t pixelStride);

    // Writes the result rows still summed; result is complete.
    void finish();

private:
    void flush(int32_t resultRow, std::vector<double> &rowSums);

    ZR_Plane &result;
    int components;
    std::shared_ptr<const Axis> across, down;
    // The result row being summed, -1 before the first picture row, and
    // the next one, which the last rows given may reach into.
    int32_t resultRow = -1;
    std::vector<double> sums, nextSums;
    // One picture row's sums across, before they are added down.
    std::vector<double> acrossSums;
    bool nextSummed = false;
};
