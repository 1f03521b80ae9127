/*
 * Reads the colour plane "C" of a luminance and chroma OpenEXR file through the library's RGBA
 * interface, which delivers RGB. The display window sets the picture's size, and only its overlap
 * with the data window is copied. Sizes and memory are checked first; then each row is decoded
 * into one shared buffer and either added to a ZR_PlaneScaler or written straight to the plane.
 * Exceptions from the stream, the library or an allocation end as a message and false.
 */
#include "ZR_ExrLuminance.h"

#include "GIF_Limits.h"
#include "ZR_ExrInputStream.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

bool ZR_readExrLuminance(const std::string &path, const std::string &label, int frame,
                         const ZR_Scaling &scaling, ZR_Plane &image, std::string &message)
{
    try {
        ZR_ExrInputStream stream(path);
        Imf::RgbaInputFile file(stream);
        const Imath::Box2i &data = file.dataWindow();
        const Imath::Box2i &shown = file.displayWindow();
        // Window corners are inclusive, so 0 to 1919 is 1920 pixels. The arithmetic is in 64 bits
        // because corners far apart would overflow an int.
        const int64_t dataWidth = int64_t(data.max.x) - data.min.x + 1;
        const int64_t shownWidth = int64_t(shown.max.x) - shown.min.x + 1;
        const int64_t shownHeight = int64_t(shown.max.y) - shown.min.y + 1;
        if (shownWidth < 1 || shownHeight < 1) {
            message = label + ": the display window is empty";
            return false;
        }
        if (!ZR_checkPictureSize(label, uint64_t(shownWidth), uint64_t(shownHeight), message))
            return false;
        // The library converts whole rows of the data window, so one row of
        // it is the buffer; a row wider than any picture is refused.
        if (dataWidth < 1 || dataWidth > GIF_maxCanvasSide) {
            message = label + ": the data window is " + std::to_string(dataWidth) +
                      " pixels wide; at most " + std::to_string(GIF_maxCanvasSide) + " can be read";
            return false;
        }
        const int32_t width = int32_t(shownWidth);
        const int32_t height = int32_t(shownHeight);
        ZR_Reduction reduction;
        if (scaling.any() && !scaling.reductionFor(frame, width, height, reduction, message))
            return false;

        size_t planeBytes = 0;
        if (scaling.any())
            ZR_PlaneScaler::byteCount(reduction, 3, planeBytes);
        else
            ZR_Plane::byteCount(width, height, 3, ZR_ComponentType::Float32, planeBytes);
        const uint64_t rowBytes = uint64_t(dataWidth) * sizeof(Imf::Rgba);
        if (!ZR_checkFrameMemory(label, uint64_t(planeBytes) + rowBytes, message))
            return false;

        std::vector<Imf::Rgba> row(static_cast<size_t>(dataWidth));
        // Every row of the file lands in the same buffer: no y stride.
        file.setFrameBuffer(row.data() - data.min.x, 1, 0);
        // The overlap of both windows, corners inclusive: shown 0 to 99 and data 20 to 149 give 20
        // to 99, 80 pixels. Windows that do not meet vertically give top > bottom, and no row is
        // read.
        const int32_t top = std::max(shown.min.y, data.min.y);
        const int32_t bottom = std::min(shown.max.y, data.max.y);
        const int32_t left = std::max(shown.min.x, data.min.x);
        const int32_t right = std::min(shown.max.x, data.max.x);

        if (scaling.any()) {
            ZR_PlaneScaler scaler(image, "C", reduction, 3);
            // The scaler needs rows in increasing order, counted from the top of the display
            // window. Rows and columns outside the overlap are not given to it and so count as 0.
            for (int32_t y = top; y <= bottom; ++y) {
                file.readPixels(y);
                // The scaler reads three halves from each pixel and steps by the whole Rgba, which
                // passes over alpha.
                static_assert(sizeof(Imf::Rgba) == 4 * sizeof(Imath::half),
                              "r, g and b lie as halves one after the other");
                if (left <= right)
                    scaler.addRow(
                        y - shown.min.y, left - shown.min.x, right - left + 1,
                        reinterpret_cast<const uint8_t *>(&row[size_t(left - data.min.x)]),
                        ZR_ComponentType::Half, sizeof(Imf::Rgba));
            }
            // Result rows still being summed reach image only here.
            scaler.finish();
        } else {
            image.reset("C", width, height, 3, ZR_ComponentType::Float32);
            for (int32_t y = top; y <= bottom; ++y) {
                // The next call overwrites the buffer, so this row is copied out before the loop
                // goes on.
                file.readPixels(y);
                // File rows run top to bottom, plane rows bottom to top.
                const int32_t to = height - 1 - (y - shown.min.y);
                for (int32_t x = left; x <= right; ++x) {
                    const Imf::Rgba &pixel = row[size_t(x - data.min.x)];
                    const int32_t at = x - shown.min.x;
                    image.setComponent(at, to, 0, float(pixel.r));
                    image.setComponent(at, to, 1, float(pixel.g));
                    image.setComponent(at, to, 2, float(pixel.b));
                }
            }
        }
        image.setSceneLinear(true);
        // Counts the plane's capacity, which can exceed its size when image's storage is reused,
        // and the row buffer held beside it.
        image.setReadingMemory(image.bytes().capacity() + rowBytes);
        return true;
    } catch (const std::exception &e) {
        message = label + ": cannot read the file: " + ZR_printable(e.what());
        return false;
    }
}
