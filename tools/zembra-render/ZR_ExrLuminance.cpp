/*
 * Decodes an OpenEXR file to RGB one row at a time and keeps the pixels where its data and display
 * windows overlap. Both windows' sizes are checked before a buffer is sized from them. Standard
 * exceptions, including those of the stream's header check, end as a false return with a message.
 */
#include "ZR_ExrLuminance.h"

#include "ZR_DecodedPicture.h"
#include "ZR_ExrInputStream.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

bool
ZR_readExrLuminance(const std::string &path, const std::string &label,
                    ZR_PlaneImage &image, std::string &message)
{
    try
    {
        ZR_ExrInputStream stream(path);
        Imf::RgbaInputFile file(stream);
        const Imath::Box2i &data = file.dataWindow();
        const Imath::Box2i &shown = file.displayWindow();
        // Window bounds are inclusive, so 0 to 1919 is 1920 wide; 64 bits hold the difference of
        // any two 32-bit bounds.
        const int64_t dataWidth = int64_t(data.max.x) - data.min.x + 1;
        const int64_t shownWidth = int64_t(shown.max.x) - shown.min.x + 1;
        const int64_t shownHeight = int64_t(shown.max.y) - shown.min.y + 1;
        if (shownWidth < 1 || shownHeight < 1)
        {
            message = label + ": the display window is empty";
            return false;
        }
        if (!ZR_checkPictureSize(label, uint64_t(shownWidth),
                                 uint64_t(shownHeight), message))
            return false;
        // The library converts whole rows of the data window, so one row of
        // it is the buffer; a row wider than any picture is refused.
        if (dataWidth < 1 || dataWidth > 65535)
        {
            message = label + ": the data window is " +
                      std::to_string(dataWidth) +
                      " pixels wide; at most 65535 can be read";
            return false;
        }

        ZR_DecodedPicture picture(uint32_t(shownWidth), uint32_t(shownHeight),
                                  3, true, "C");
        picture.start(image);
        std::vector<Imf::Rgba> row(static_cast<size_t>(dataWidth));
        // Every row of the file lands in the same buffer: no y stride.
        file.setFrameBuffer(row.data() - data.min.x, 1, 0);
        // Data rows 10 to 99 and shown rows 0 to 49 leave 10 to 49 to read. Windows that don't
        // meet give top > bottom or left > right, and nothing is copied.
        const int32_t top = std::max(shown.min.y, data.min.y);
        const int32_t bottom = std::min(shown.max.y, data.max.y);
        const int32_t left = std::max(shown.min.x, data.min.x);
        const int32_t right = std::min(shown.max.x, data.max.x);
        for (int32_t y = top; y <= bottom; ++y)
        {
            file.readPixels(y);
            const uint32_t to = uint32_t(y - shown.min.y);
            for (int32_t x = left; x <= right; ++x)
            {
                // The buffer counts from the data window, the picture from the display window:
                // with data starting at -8 and display at 0, file column 0 is row[8] but picture
                // column 0.
                const Imf::Rgba &pixel = row[size_t(x - data.min.x)];
                const uint32_t at = uint32_t(x - shown.min.x);
                picture.set(at, to, 0, float(pixel.r));
                picture.set(at, to, 1, float(pixel.g));
                picture.set(at, to, 2, float(pixel.b));
            }
        }
        picture.finish(image);
        return true;
    }
    catch (const std::exception &e)
    {
        message = label + ": cannot read the file: " + ZR_printable(e.what());
        return false;
    }
}
