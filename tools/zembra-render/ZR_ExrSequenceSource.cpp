#include "ZR_ExrSequenceSource.h"

#include "ZR_CanvasLimit.h"
#include "ZR_ExrChannels.h"
#include "ZR_ExrInputStream.h"
#include "ZR_ExrLuminance.h"
#include "ZR_PrintableText.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <ImfThreading.h>
#include <ImfTiledInputPart.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace
{

// The library sizes its own tables and line or tile buffers by the data
// window and the tile size as soon as it has read the header, so both are
// bounded there: a data window may reach well past the largest picture (for
// overscan), but not without end.
constexpr int maxDataSide = 4 * int(ZR_maxCanvasSide) + 4;
constexpr int maxTileSide = 4096;

// Rows are read in bands of about this many bytes at most (one row at
// least), so that no buffer of ours grows with the data window's height.
constexpr size_t bandBytes = size_t(16) << 20;

void
limitLibrarySizes()
{
    static const bool limited = [] {
        Imf::Header::setMaxImageSize(maxDataSide, maxDataSide);
        Imf::Header::setMaxTileSize(maxTileSide, maxTileSide);
        return true;
    }();
    (void)limited;
}

std::string
quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

int64_t
widthOf(const Imath::Box2i &box)
{
    return int64_t(box.max.x) - box.min.x + 1;
}

int64_t
heightOf(const Imath::Box2i &box)
{
    return int64_t(box.max.y) - box.min.y + 1;
}

Imath::Box2i
intersection(const Imath::Box2i &a, const Imath::Box2i &b)
{
    return Imath::Box2i(
        Imath::V2i(std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)),
        Imath::V2i(std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)));
}

// Turns one plane's channels, read interleaved into a buffer that covers an
// area of the file, into the picture's raster.
class PlaneCopier
{
public:
    PlaneCopier(const ZR_ExrPlane &read, bool halves,
                const Imath::Box2i &picture)
        : plane(read), allHalf(halves), shown(picture),
          count(read.channels.size()), componentBytes(halves ? 2 : 4)
    {
    }

    size_t pixelBytes() const { return count * componentBytes; }

    // Slices that put the area's pixels into buffer, row after row.
    Imf::FrameBuffer frameBuffer(uint8_t *buffer,
                                 const Imath::Box2i &area) const
    {
        const Imf::PixelType type = allHalf ? Imf::HALF : Imf::FLOAT;
        Imf::FrameBuffer slices;
        for (size_t c = 0; c < count; ++c)
            slices.insert(plane.channels[c],
                          Imf::Slice::Make(type, buffer + c * componentBytes,
                                           area, pixelBytes()));
        return slices;
    }

    // Copies the pixels of box, which lies inside area and the display
    // window, from buffer into image, a row at a time.
    void copy(const uint8_t *buffer, const Imath::Box2i &area,
              const Imath::Box2i &box, ZR_PlaneImage &image) const
    {
        if (box.max.x < box.min.x)
            return;
        const size_t areaWidth = size_t(widthOf(area));
        const size_t pixels = size_t(widthOf(box));
        for (int32_t y = box.min.y; y <= box.max.y; ++y)
        {
            // File rows run top to bottom, raster rows bottom to top.
            const int32_t row = image.height() - 1 - (y - shown.min.y);
            std::memcpy(image.pixel(box.min.x - shown.min.x, row),
                        buffer + (size_t(y - area.min.y) * areaWidth +
                                  size_t(box.min.x - area.min.x)) *
                                     pixelBytes(),
                        pixels * pixelBytes());
        }
    }

private:
    const ZR_ExrPlane &plane;
    bool allHalf;
    Imath::Box2i shown;
    size_t count;
    size_t componentBytes;
};

// Reads the rows of visible, a part of the data window, a band at a time.
void
readScanLines(Imf::MultiPartInputFile &file, const PlaneCopier &copier,
              const Imath::Box2i &data, const Imath::Box2i &visible,
              ZR_PlaneImage &image)
{
    Imf::InputPart part(file, 0);
    const size_t rowBytes = size_t(widthOf(data)) * copier.pixelBytes();
    const int64_t bandRows = std::clamp<int64_t>(
        int64_t(bandBytes / rowBytes), 1, heightOf(visible));
    // Kept for the thread's next frame: a band of fresh pages costs more
    // to touch than the copy out of it.
    thread_local std::vector<uint8_t> band;
    band.resize(size_t(bandRows) * rowBytes);
    for (int64_t first = visible.min.y; first <= visible.max.y;
         first += bandRows)
    {
        const int32_t last =
            int32_t(std::min<int64_t>(first + bandRows - 1, visible.max.y));
        const Imath::Box2i area(Imath::V2i(data.min.x, int32_t(first)),
                                Imath::V2i(data.max.x, last));
        part.setFrameBuffer(copier.frameBuffer(band.data(), area));
        part.readPixels(int32_t(first), last);
        copier.copy(band.data(), area,
                    Imath::Box2i(Imath::V2i(visible.min.x, int32_t(first)),
                                 Imath::V2i(visible.max.x, last)),
                    image);
    }
}

// Reads the full-resolution tiles that meet visible, one at a time.
void
readTiles(Imf::MultiPartInputFile &file, const PlaneCopier &copier,
          const Imath::Box2i &data, const Imath::Box2i &visible,
          ZR_PlaneImage &image)
{
    Imf::TiledInputPart part(file, 0);
    const int64_t tileWidth = part.tileXSize();
    const int64_t tileHeight = part.tileYSize();
    std::vector<uint8_t> tile(size_t(tileWidth) * size_t(tileHeight) *
                              copier.pixelBytes());
    const int32_t firstX = int32_t((visible.min.x - int64_t(data.min.x)) / tileWidth);
    const int32_t lastX = int32_t((visible.max.x - int64_t(data.min.x)) / tileWidth);
    const int32_t firstY = int32_t((visible.min.y - int64_t(data.min.y)) / tileHeight);
    const int32_t lastY = int32_t((visible.max.y - int64_t(data.min.y)) / tileHeight);
    for (int32_t dy = firstY; dy <= lastY; ++dy)
        for (int32_t dx = firstX; dx <= lastX; ++dx)
        {
            const Imath::Box2i area = part.dataWindowForTile(dx, dy, 0, 0);
            part.setFrameBuffer(copier.frameBuffer(tile.data(), area));
            part.readTile(dx, dy, 0, 0);
            copier.copy(tile.data(), area, intersection(area, visible), image);
        }
}

// Reads the plane's channels from an open file into image. The caller
// catches what OpenEXR throws.
bool
readPlane(Imf::MultiPartInputFile &file, const ZR_ExrPlane &plane,
          uint64_t largestPlane, const std::string &fileLabel,
          ZR_PlaneImage &image, std::string &message)
{
    const Imf::Header &header = file.header(0);
    const Imf::ChannelList &channels = header.channels();

    bool allHalf = true;
    for (const std::string &name : plane.channels)
    {
        const Imf::Channel &channel = *channels.findChannel(name);
        if (channel.type == Imf::UINT)
        {
            message = fileLabel + ": channel " + quoted(ZR_printable(name)) +
                      " holds unsigned integers; only half and float "
                      "channels can be rendered";
            return false;
        }
        if (channel.xSampling != 1 || channel.ySampling != 1)
        {
            message = fileLabel + ": channel " + quoted(ZR_printable(name)) +
                      " is subsampled; only full-resolution channels can be "
                      "rendered";
            return false;
        }
        allHalf = allHalf && channel.type == Imf::HALF;
    }

    const Imath::Box2i &data = header.dataWindow();
    const Imath::Box2i &shown = header.displayWindow();
    const std::string tooLarge =
        ZR_canvasProblem(widthOf(shown), heightOf(shown));
    if (!tooLarge.empty())
    {
        message = fileLabel + ": " + tooLarge;
        return false;
    }
    const int32_t width = int32_t(widthOf(shown));
    const int32_t height = int32_t(heightOf(shown));
    const int components = int(plane.channels.size());
    const ZR_ComponentType type =
        allHalf ? ZR_ComponentType::Half : ZR_ComponentType::Float32;

    size_t planeBytes = 0;
    if (!ZR_PlaneImage::byteCount(width, height, components, type, planeBytes) ||
        planeBytes > largestPlane)
    {
        message = fileLabel + ": the " + std::to_string(width) + " x " +
                  std::to_string(height) + " picture takes " +
                  std::to_string(planeBytes) + " bytes; at most " +
                  std::to_string(largestPlane) + " are allowed";
        return false;
    }

    try
    {
        image.reset(plane.name, width, height, components, type);
    }
    catch (const std::bad_alloc &)
    {
        size_t bytes = 0;
        ZR_PlaneImage::byteCount(width, height, components, type, bytes);
        message = fileLabel + ": not enough memory for the " +
                  std::to_string(width) + " x " + std::to_string(height) +
                  " picture (" + std::to_string(bytes) + " bytes)";
        return false;
    }

    const Imath::Box2i visible = intersection(data, shown);
    if (!visible.isEmpty())
    {
        const PlaneCopier copier(plane, allHalf, shown);
        const bool tiled = header.hasType() ? Imf::isTiled(header.type())
                                            : header.hasTileDescription();
        if (tiled)
            readTiles(file, copier, data, visible, image);
        else
            readScanLines(file, copier, data, visible, image);
    }

    image.setSceneLinear(true);
    return true;
}

} // namespace

ZR_ExrSequenceSource::ZR_ExrSequenceSource(ZR_FramePattern files,
                                           uint64_t planeLimit)
    : pattern(std::move(files)), largestPlane(planeLimit)
{
    limitLibrarySizes();
    // A file inflates its blocks on OpenEXR's shared pool, which has no
    // threads until someone gives it some; a pool already sized is kept.
    if (Imf::globalThreadCount() == 0)
        Imf::setGlobalThreadCount(
            int(std::max(1u, std::thread::hardware_concurrency())));
}

bool
ZR_ExrSequenceSource::plane(int frame, const std::string &name,
                            ZR_PlaneImage &image, std::string &message) const
{
    const std::string path = pattern.expand(frame);
    const std::string fileLabel =
        "frame " + std::to_string(frame) + ", " + ZR_quotedPath(path);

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
        ZR_ExrInputStream stream(path);
        Imf::MultiPartInputFile file(stream);

        std::vector<std::string> channelNames;
        const Imf::ChannelList &channels = file.header(0).channels();
        for (auto it = channels.begin(); it != channels.end(); ++it)
            channelNames.push_back(it.name());

        const std::vector<ZR_ExrPlane> planes = ZR_exrPlanes(channelNames);
        const auto found =
            std::find_if(planes.begin(), planes.end(),
                         [&](const ZR_ExrPlane &p) { return p.name == name; });
        if (found == planes.end())
        {
            std::vector<std::string> planeNames;
            for (const ZR_ExrPlane &p : planes)
                planeNames.push_back(p.name);
            message = fileLabel + ": no plane " + quoted(ZR_printable(name)) +
                      " (planes: " + ZR_printableList(planeNames) + ")";
            return false;
        }
        if (found->name == "C" && found->channels.front() == "Y")
            return ZR_readExrLuminance(path, fileLabel, image, message);
        return readPlane(file, *found, largestPlane, fileLabel, image,
                         message);
    }
    catch (const std::bad_alloc &)
    {
        message = fileLabel + ": cannot read the file: not enough memory";
        return false;
    }
    catch (const std::exception &e)
    {
        // The library's texts may span lines and quote the file's own text.
        message = fileLabel + ": cannot read the file: " +
                  ZR_printable(e.what(), 400);
        return false;
    }
}
