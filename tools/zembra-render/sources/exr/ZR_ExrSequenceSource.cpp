#include "ZR_ExrSequenceSource.h"

#include "GIF_Limits.h"
#include "ZR_CanvasLimit.h"
#include "ZR_ExrChannels.h"
#include "ZR_ExrInputStream.h"
#include "ZR_ExrLuminance.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <ImfStandardAttributes.h>
#include <ImfTiledInputPart.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace {

// The library sizes its own tables and line or tile buffers by the data
// window and the tile size as soon as it has read the header, so both are
// bounded there: a data window may reach well past the largest picture (for
// overscan), but not without end.
constexpr int maxDataSide = 4 * GIF_maxCanvasSide + 4;
constexpr int maxTileSide = 4096;

// Rows are read in bands of about this many bytes at most (one row at
// least), so that no buffer of ours grows with the data window's height.
constexpr size_t bandBytes = size_t(16) << 20;

void limitLibrarySizes()
{
    static const bool limited = [] {
        Imf::Header::setMaxImageSize(maxDataSide, maxDataSide);
        Imf::Header::setMaxTileSize(maxTileSide, maxTileSide);
        return true;
    }();
    (void)limited;
}

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

int64_t widthOf(const Imath::Box2i &box) { return int64_t(box.max.x) - box.min.x + 1; }

int64_t heightOf(const Imath::Box2i &box) { return int64_t(box.max.y) - box.min.y + 1; }

Imath::Box2i intersection(const Imath::Box2i &a, const Imath::Box2i &b)
{
    return Imath::Box2i(Imath::V2i(std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)),
                        Imath::V2i(std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)));
}

// Turns one plane's channels, read interleaved into a buffer that covers an
// area of the file, into the plane, or into its reduction when
// there is a scaler.
class PlaneCopier {
public:
    PlaneCopier(const ZR_ExrPlane &read, bool halves, const Imath::Box2i &picture, ZR_Plane &into,
                ZR_PlaneScaler *reducer)
        : plane(read), allHalf(halves), shown(picture), image(into), scaler(reducer),
          count(read.channels.size()), componentBytes(halves ? 2 : 4)
    {
    }

    size_t pixelBytes() const { return count * componentBytes; }
    bool scaling() const { return scaler != nullptr; }

    // Slices that put the area's pixels into buffer, row after row.
    Imf::FrameBuffer frameBuffer(uint8_t *buffer, const Imath::Box2i &area) const
    {
        const Imf::PixelType type = allHalf ? Imf::HALF : Imf::FLOAT;
        Imf::FrameBuffer slices;
        for (size_t c = 0; c < count; ++c)
            slices.insert(plane.channels[c],
                          Imf::Slice::Make(type, buffer + c * componentBytes, area, pixelBytes()));
        return slices;
    }

    // Takes the pixels of box, which lies inside area and the display
    // window, from buffer, a row at a time, top to bottom.
    void take(const uint8_t *buffer, const Imath::Box2i &area, const Imath::Box2i &box) const
    {
        if (box.max.x < box.min.x)
            return;
        const size_t areaWidth = size_t(widthOf(area));
        const int32_t pixels = int32_t(widthOf(box));
        const ZR_ComponentType type = allHalf ? ZR_ComponentType::Half : ZR_ComponentType::Float32;
        for (int32_t y = box.min.y; y <= box.max.y; ++y) {
            const uint8_t *from =
                buffer + (size_t(y - area.min.y) * areaWidth + size_t(box.min.x - area.min.x)) *
                             pixelBytes();
            if (scaler) {
                scaler->addRow(y - shown.min.y, box.min.x - shown.min.x, pixels, from, type,
                               pixelBytes());
                continue;
            }
            // File rows run top to bottom, plane rows bottom to top.
            const int32_t row = image.height() - 1 - (y - shown.min.y);
            std::memcpy(image.pixel(box.min.x - shown.min.x, row), from,
                        size_t(pixels) * pixelBytes());
        }
    }

private:
    const ZR_ExrPlane &plane;
    bool allHalf;
    Imath::Box2i shown;
    ZR_Plane &image;
    ZR_PlaneScaler *scaler;
    size_t count;
    size_t componentBytes;
};

// The rows of a band when reading visible, a part of the data window, as
// scan lines: about bandBytes, one row at least.
int64_t bandRowsOf(size_t rowBytes, const Imath::Box2i &visible)
{
    return std::clamp<int64_t>(int64_t(bandBytes / rowBytes), 1, heightOf(visible));
}

// The tiles of a file that meet visible, and the area of a row of them.
struct TileSpan {
    int64_t tileWidth, tileHeight;
    int32_t firstX, lastX, firstY, lastY;

    TileSpan(int64_t width, int64_t height, const Imath::Box2i &data, const Imath::Box2i &visible)
        : tileWidth(width), tileHeight(height),
          firstX(int32_t((visible.min.x - int64_t(data.min.x)) / width)),
          lastX(int32_t((visible.max.x - int64_t(data.min.x)) / width)),
          firstY(int32_t((visible.min.y - int64_t(data.min.y)) / height)),
          lastY(int32_t((visible.max.y - int64_t(data.min.y)) / height))
    {
    }

    // The pixels of the tiles firstX to lastX of tile row dy.
    Imath::Box2i rowArea(const Imath::Box2i &data, int32_t dy) const
    {
        const auto edge = [](int64_t from, int64_t tiles, int64_t size, int32_t limit) {
            return int32_t(std::min<int64_t>(from + tiles * size - 1, limit));
        };
        return Imath::Box2i(Imath::V2i(int32_t(data.min.x + firstX * tileWidth),
                                       int32_t(data.min.y + dy * tileHeight)),
                            Imath::V2i(edge(data.min.x, lastX + int64_t(1), tileWidth, data.max.x),
                                       edge(data.min.y, dy + int64_t(1), tileHeight, data.max.y)));
    }

    // The most bytes a row of them takes.
    uint64_t rowBytes(size_t pixelBytes) const
    {
        return uint64_t(lastX - firstX + 1) * uint64_t(tileWidth) * uint64_t(tileHeight) *
               pixelBytes;
    }
};

// Reads the rows of visible, a part of the data window, a band at a time.
void readScanLines(Imf::MultiPartInputFile &file, const PlaneCopier &copier,
                   const Imath::Box2i &data, const Imath::Box2i &visible)
{
    Imf::InputPart part(file, 0);
    const size_t rowBytes = size_t(widthOf(data)) * copier.pixelBytes();
    const int64_t bandRows = bandRowsOf(rowBytes, visible);
    // Kept for the thread's next frame: a band of fresh pages costs more
    // to touch than the copy out of it.
    thread_local std::vector<uint8_t> band;
    band.resize(size_t(bandRows) * rowBytes);
    for (int64_t first = visible.min.y; first <= visible.max.y; first += bandRows) {
        const int32_t last = int32_t(std::min<int64_t>(first + bandRows - 1, visible.max.y));
        const Imath::Box2i area(Imath::V2i(data.min.x, int32_t(first)),
                                Imath::V2i(data.max.x, last));
        part.setFrameBuffer(copier.frameBuffer(band.data(), area));
        part.readPixels(int32_t(first), last);
        copier.take(band.data(), area,
                    Imath::Box2i(Imath::V2i(visible.min.x, int32_t(first)),
                                 Imath::V2i(visible.max.x, last)));
    }
}

// Reads the full-resolution tiles that meet visible: one at a time into the
// plane, or a row of them at a time for a scaler, which takes whole rows.
void readTiles(Imf::MultiPartInputFile &file, const PlaneCopier &copier, const Imath::Box2i &data,
               const Imath::Box2i &visible)
{
    Imf::TiledInputPart part(file, 0);
    const TileSpan span(part.tileXSize(), part.tileYSize(), data, visible);
    if (copier.scaling()) {
        std::vector<uint8_t> band(size_t(span.rowBytes(copier.pixelBytes())));
        for (int32_t dy = span.firstY; dy <= span.lastY; ++dy) {
            const Imath::Box2i area = span.rowArea(data, dy);
            part.setFrameBuffer(copier.frameBuffer(band.data(), area));
            part.readTiles(span.firstX, span.lastX, dy, dy, 0, 0);
            copier.take(band.data(), area, intersection(area, visible));
        }
        return;
    }
    std::vector<uint8_t> tile(size_t(span.tileWidth) * size_t(span.tileHeight) *
                              copier.pixelBytes());
    for (int32_t dy = span.firstY; dy <= span.lastY; ++dy)
        for (int32_t dx = span.firstX; dx <= span.lastX; ++dx) {
            const Imath::Box2i area = part.dataWindowForTile(dx, dy, 0, 0);
            part.setFrameBuffer(copier.frameBuffer(tile.data(), area));
            part.readTile(dx, dy, 0, 0);
            copier.take(tile.data(), area, intersection(area, visible));
        }
}

// Reads the plane's channels from an open file into image, reduced as
// scaling asks. The caller catches what OpenEXR throws.
bool readPlane(Imf::MultiPartInputFile &file, const ZR_ExrPlane &plane, uint64_t largestPlane,
               const ZR_Scaling &scaling, int frame, const std::string &fileLabel, ZR_Plane &image,
               std::string &message)
{
    const Imf::Header &header = file.header(0);
    const Imf::ChannelList &channels = header.channels();

    bool allHalf = true;
    for (const std::string &name : plane.channels) {
        const Imf::Channel &channel = *channels.findChannel(name);
        if (channel.type == Imf::UINT) {
            message = fileLabel + ": channel " + quoted(ZR_printable(name)) +
                      " holds unsigned integers; only half and float "
                      "channels can be rendered";
            return false;
        }
        if (channel.xSampling != 1 || channel.ySampling != 1) {
            message = fileLabel + ": channel " + quoted(ZR_printable(name)) +
                      " is subsampled; only full-resolution channels can be "
                      "rendered";
            return false;
        }
        allHalf = allHalf && channel.type == Imf::HALF;
    }

    const Imath::Box2i &data = header.dataWindow();
    const Imath::Box2i &shown = header.displayWindow();
    std::string tooLarge;
    if (!ZR_checkCanvas(widthOf(shown), heightOf(shown), tooLarge)) {
        message = fileLabel + ": " + tooLarge;
        return false;
    }
    const int32_t width = int32_t(widthOf(shown));
    const int32_t height = int32_t(heightOf(shown));
    const int components = int(plane.channels.size());
    const ZR_ComponentType type = allHalf ? ZR_ComponentType::Half : ZR_ComponentType::Float32;
    ZR_Reduction reduction;
    if (scaling.any() && !scaling.reductionFor(frame, width, height, reduction, message))
        return false;

    // The plane made, at the picture's size or reduced.
    const int32_t madeWidth = scaling.any() ? reduction.resultWidth : width;
    const int32_t madeHeight = scaling.any() ? reduction.resultHeight : height;
    size_t planeBytes = 0;
    const bool counted = scaling.any()
                             ? ZR_PlaneScaler::byteCount(reduction, components, planeBytes)
                             : ZR_Plane::byteCount(width, height, components, type, planeBytes);
    if (!counted || planeBytes > largestPlane) {
        message = fileLabel + ": the " + std::to_string(madeWidth) + " x " +
                  std::to_string(madeHeight) + " picture takes " + std::to_string(planeBytes) +
                  " bytes; at most " + std::to_string(largestPlane) + " are allowed";
        return false;
    }

    const Imath::Box2i visible = intersection(data, shown);
    const bool tiled = header.hasType() ? Imf::isTiled(header.type()) : header.hasTileDescription();
    const size_t pixelBytes = size_t(components) * (allHalf ? 2 : 4);
    uint64_t bufferBytes = 0;
    if (!visible.isEmpty() && tiled) {
        const Imf::TileDescription &tiles = header.tileDescription();
        const TileSpan span(tiles.xSize, tiles.ySize, data, visible);
        bufferBytes = scaling.any() ? span.rowBytes(pixelBytes)
                                    : uint64_t(tiles.xSize) * uint64_t(tiles.ySize) * pixelBytes;
    } else if (!visible.isEmpty()) {
        const size_t rowBytes = size_t(widthOf(data)) * pixelBytes;
        bufferBytes = uint64_t(bandRowsOf(rowBytes, visible)) * rowBytes;
    }
    if (!ZR_checkFrameMemory(fileLabel, uint64_t(planeBytes) + bufferBytes, message))
        return false;

    std::unique_ptr<ZR_PlaneScaler> scaler;
    try {
        if (scaling.any())
            scaler = std::make_unique<ZR_PlaneScaler>(image, plane.name, reduction, components);
        else
            image.reset(plane.name, width, height, components, type);
    } catch (const std::bad_alloc &) {
        message = fileLabel + ": not enough memory for the " + std::to_string(madeWidth) + " x " +
                  std::to_string(madeHeight) + " picture (" + std::to_string(planeBytes) +
                  " bytes)";
        return false;
    }

    if (!visible.isEmpty()) {
        const PlaneCopier copier(plane, allHalf, shown, image, scaler.get());
        if (tiled)
            readTiles(file, copier, data, visible);
        else
            readScanLines(file, copier, data, visible);
    }
    if (scaler)
        scaler->finish();

    image.setSceneLinear(true);
    image.setReadingMemory(planeBytes + bufferBytes);
    return true;
}

}  // namespace

ZR_ExrSequenceSource::ZR_ExrSequenceSource(ZR_FramePattern files, uint64_t planeLimit,
                                           ZR_Scaling reduction)
    : pattern(std::move(files)), largestPlane(planeLimit), scaling(reduction)
{
    limitLibrarySizes();
}

bool ZR_ExrSequenceSource::plane(int frame, const std::string &name, ZR_Plane &image,
                                 std::string &message) const
{
    const std::string path = pattern.expand(frame);
    const std::string fileLabel = ZR_frameFileLabel(frame, path);
    if (!ZR_checkFrameFile(fileLabel, path, message))
        return false;

    try {
        ZR_ExrInputStream stream(path);
        Imf::MultiPartInputFile file(stream);

        std::vector<std::string> channelNames;
        const Imf::ChannelList &channels = file.header(0).channels();
        for (auto it = channels.begin(); it != channels.end(); ++it)
            channelNames.push_back(it.name());

        const std::vector<ZR_ExrPlane> planes = ZR_exrPlanes(channelNames);
        const auto found = std::find_if(planes.begin(), planes.end(),
                                        [&](const ZR_ExrPlane &p) { return p.name == name; });
        if (found == planes.end()) {
            std::vector<std::string> planeNames;
            for (const ZR_ExrPlane &p : planes)
                planeNames.push_back(p.name);
            message = fileLabel + ": no plane " + quoted(ZR_printable(name)) +
                      " (planes: " + ZR_printableList(planeNames) + ")";
            return false;
        }
        if (found->name == "C" && found->channels.front() == "Y")
            return ZR_readExrLuminance(path, fileLabel, frame, scaling, image, message);
        return readPlane(file, *found, largestPlane, scaling, frame, fileLabel, image, message);
    } catch (const std::bad_alloc &) {
        message = fileLabel + ": cannot read the file: not enough memory";
        return false;
    } catch (const std::exception &e) {
        // The library's texts may span lines and quote the file's own text.
        message = fileLabel + ": cannot read the file: " + ZR_printable(e.what(), 400);
        return false;
    }
}

bool ZR_ExrSequenceSource::framesPerSecond(int frame, Imf::Rational &rate) const
{
    // A file that cannot be read is reported when its frame is rendered. A
    // FIFO is not opened: opening one waits for a writer.
    const std::string path = pattern.expand(frame);
    std::string notAFile;
    if (!ZR_checkFrameFile(std::string(), path, notAFile))
        return false;
    try {
        ZR_ExrInputStream stream(path);
        Imf::MultiPartInputFile file(stream);
        const Imf::Header &header = file.header(0);
        if (!Imf::hasFramesPerSecond(header))
            return false;
        rate = Imf::framesPerSecond(header);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
