#include "ZR_ExrSequenceSource.h"

#include "ZR_ExrChannels.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <Imath/half.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace
{

std::string
quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

std::string
planeList(const std::vector<ZR_ExrPlane> &planes)
{
    if (planes.empty())
        return "none";
    std::string list;
    for (const ZR_ExrPlane &plane : planes)
        list += (list.empty() ? "" : ", ") + quoted(plane.name);
    return list;
}

// Reads the plane's channels from an open file into image. The caller
// catches what OpenEXR throws.
bool
readPlane(Imf::InputFile &file, const ZR_ExrPlane &plane, ZR_Display display,
          const std::string &fileLabel, ZR_PlaneImage &image,
          std::string &message)
{
    const Imf::Header &header = file.header();
    const Imf::ChannelList &channels = header.channels();

    bool allHalf = true;
    for (const std::string &name : plane.channels)
    {
        const Imf::Channel &channel = *channels.findChannel(name);
        if (channel.type == Imf::UINT)
        {
            message = fileLabel + ": channel " + quoted(name) +
                      " holds unsigned integers; only half and float "
                      "channels can be rendered";
            return false;
        }
        if (channel.xSampling != 1 || channel.ySampling != 1)
        {
            message = fileLabel + ": channel " + quoted(name) +
                      " is subsampled; only full-resolution channels can be "
                      "rendered";
            return false;
        }
        allHalf = allHalf && channel.type == Imf::HALF;
    }

    const Imath::Box2i &data = header.dataWindow();
    const Imath::Box2i &shown = header.displayWindow();
    const int64_t dataWidth = int64_t(data.max.x) - data.min.x + 1;
    const int64_t dataHeight = int64_t(data.max.y) - data.min.y + 1;
    const int64_t shownWidth = int64_t(shown.max.x) - shown.min.x + 1;
    const int64_t shownHeight = int64_t(shown.max.y) - shown.min.y + 1;
    if (shownWidth > INT32_MAX || shownHeight > INT32_MAX)
    {
        message = fileLabel + ": the picture is " + std::to_string(shownWidth) +
                  " x " + std::to_string(shownHeight) +
                  ", more than a raster can hold";
        return false;
    }
    const int32_t width = int32_t(shownWidth);
    const int32_t height = int32_t(shownHeight);

    const ZR_ComponentType type =
        allHalf ? ZR_ComponentType::Half : ZR_ComponentType::Float32;
    const Imf::PixelType readType = allHalf ? Imf::HALF : Imf::FLOAT;
    const size_t componentBytes = allHalf ? 2 : 4;
    const size_t count = plane.channels.size();

    // Read as interleaved components over the data window, then copy the
    // part inside the display window: the two windows need not agree.
    std::vector<uint8_t> buffer(size_t(dataWidth) * size_t(dataHeight) *
                                count * componentBytes);
    Imf::FrameBuffer frameBuffer;
    for (size_t c = 0; c < count; ++c)
        frameBuffer.insert(plane.channels[c],
                           Imf::Slice::Make(readType,
                                            buffer.data() + c * componentBytes,
                                            data, count * componentBytes));
    file.setFrameBuffer(frameBuffer);
    file.readPixels(data.min.y, data.max.y);

    ZR_PlaneImage result(plane.name, width, height, int(count), type);
    std::vector<bool> colour(count);
    for (size_t c = 0; c < count; ++c)
        colour[c] = display == ZR_Display::Srgb &&
                    ZR_isColourChannel(plane.channels[c]);
    const bool anyColour =
        std::find(colour.begin(), colour.end(), true) != colour.end();

    const int32_t top = std::max(shown.min.y, data.min.y);
    const int32_t bottom = std::min(shown.max.y, data.max.y);
    const int32_t left = std::max(shown.min.x, data.min.x);
    const int32_t right = std::min(shown.max.x, data.max.x);
    for (int32_t y = top; y <= bottom; ++y)
    {
        // File rows run top to bottom, raster rows bottom to top.
        const int32_t row = height - 1 - (y - shown.min.y);
        for (int32_t x = left; x <= right; ++x)
        {
            const int32_t column = x - shown.min.x;
            const uint8_t *from =
                buffer.data() + (size_t(y - data.min.y) * size_t(dataWidth) +
                                 size_t(x - data.min.x)) *
                                    count * componentBytes;
            if (!anyColour)
            {
                std::memcpy(result.pixel(column, row), from,
                            count * componentBytes);
                continue;
            }
            for (size_t c = 0; c < count; ++c)
            {
                float value;
                if (allHalf)
                {
                    uint16_t bits;
                    std::memcpy(&bits, from + c * componentBytes, sizeof bits);
                    Imath::half h;
                    h.setBits(bits);
                    value = float(h);
                }
                else
                {
                    std::memcpy(&value, from + c * componentBytes,
                                sizeof value);
                }
                result.setComponent(column, row, int(c),
                                    colour[c] ? ZR_srgbFromLinear(value)
                                              : value);
            }
        }
    }

    image = std::move(result);
    return true;
}

} // namespace

ZR_ExrSequenceSource::ZR_ExrSequenceSource(ZR_FramePattern pattern,
                                           ZR_Display display)
    : pattern(std::move(pattern)), display(display)
{
}

bool
ZR_ExrSequenceSource::plane(int frame, const std::string &name,
                            ZR_PlaneImage &image, std::string &message) const
{
    const std::string path = pattern.expand(frame);
    const std::string fileLabel =
        "frame " + std::to_string(frame) + ", " + quoted(path);

    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
    {
        message = fileLabel + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status))
    {
        message = fileLabel + ": not a file";
        return false;
    }

    try
    {
        Imf::InputFile file(path.c_str());

        std::vector<std::string> channelNames;
        const Imf::ChannelList &channels = file.header().channels();
        for (auto it = channels.begin(); it != channels.end(); ++it)
            channelNames.push_back(it.name());

        const std::vector<ZR_ExrPlane> planes = ZR_exrPlanes(channelNames);
        const auto found =
            std::find_if(planes.begin(), planes.end(),
                         [&](const ZR_ExrPlane &p) { return p.name == name; });
        if (found == planes.end())
        {
            message = fileLabel + ": no plane " + quoted(name) +
                      " (planes: " + planeList(planes) + ")";
            return false;
        }
        return readPlane(file, *found, display, fileLabel, image, message);
    }
    catch (const std::exception &e)
    {
        // The library's texts may span lines; the renderer prints one.
        std::string reason = e.what();
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        message = fileLabel + ": cannot read the file: " + reason;
        return false;
    }
}
