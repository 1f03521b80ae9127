#include "ROP_Zembra.h"

#include "ROP_ZembraEnvironment.h"
#include "ROP_ZembraRowConverter.h"

#include <COP2/COP2_Node.h>
#include <PXL/PXL_Raster.h>
#include <TIL/TIL_CopResolver.h>
#include <UT/UT_ErrorSeverity.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// Message code of every message the node attaches; what it means is the
// host's business.
constexpr int messageCode = 23;

// The raster request's fixed arguments: no component filter, no cache, full
// scale, and the host's mode for a plain float plane.
constexpr const char *requestComponent = "";
constexpr bool requestUseCache = false;
constexpr double requestScale = 1.0;
constexpr int requestMode = 5;

// Makes room for one more time in `times`, so that the time of a frame once
// kept can be appended without failing; false when memory runs out.
bool roomForOneMore(std::vector<fpreal> &times)
{
    if (times.size() < times.capacity())
        return true;
    try {
        times.reserve(std::max<std::size_t>(16, 2 * times.capacity()));
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

bool isFloatFormat(int format) { return format == PXL_FLOAT32 || format == PXL_FLOAT16; }

}  // namespace

ROP_Zembra::ROP_Zembra(OP_Network *parent, const char *name, OP_Operator *op)
    : ROP_Node(parent, name, op), endTime(0), width(0), height(0), resolver(nullptr)
{
}

ROP_Zembra::~ROP_Zembra() { background.stop(); }

bool ROP_Zembra::updateParmsFlags() { return ROP_Node::updateParmsFlags(); }

int ROP_Zembra::onRenderStart(int, fpreal tstart, fpreal tend)
{
    try {
        if (error() < UT_ERROR_ABORT)
            executePreRenderScript(tstart);
    } catch (...) {
        // A script that throws has failed, and a failed pre-render script does
        // not stop the render.
    }
    endTime = tend;
    fileWriteError = 0;
    fileReplaceFailed = false;
    width = 0;
    height = 0;
    // The background work of an earlier render reads the frames until it
    // has stopped.
    background.stop();
    frames.clear();
    renderSettings = ROP_ZembraEnvironment::renderSettings();
    if (threadCount)
        renderSettings.threads = *threadCount;
    if (backgroundEncoding)
        renderSettings.background = *backgroundEncoding;
    renderSettings.alpha = alphaTransparency;
    renderSettings.quality = previewQuality;
    if (encodingMemory)
        renderSettings.encodingMemory = *encodingMemory;
    frames.setMemoryBudget(renderSettings.frameMemory);
    try {
        beginBackground();
    } catch (...) {
        // The file's parameters could not be read, or memory ran out: this
        // render's frames are encoded at render end.
        frames.setKeepingBytes(true);
    }
    frameTimes.clear();
    return 1;
}

void ROP_Zembra::beginBackground()
{
    // With the coding fixed, the blocks made during the render are the
    // file's, so a copy of the frames would only be written to the store and
    // thrown away.
    frames.setKeepingBytes(!(renderSettings.background && codingFixed));
    if (!renderSettings.background)
        return;
    background.begin(frames, fileSettings(), renderSettings.threads, renderSettings.encodingMemory,
                     [this](std::size_t encoded) { reportFramesEncoded(int64(encoded)); });
}

GIF_CodingOptions ROP_Zembra::fileSettings()
{
    GIF_CodingOptions settings = ROP_ZembraGifSettings::read(*this);
    settings.alpha = renderSettings.alpha;
    settings.quality = renderSettings.quality;
    return settings;
}

int ROP_Zembra::onRenderFrame(fpreal time, UT_Interrupt *)
{
    try {
        const int result = captureFrame(time);
        if (result == 0)
            background.cancel();
        return result;
    } catch (...) {
        background.cancel();
        // Only the host's own operations can get here (a script or a
        // parameter evaluation that throws, the heap failing while copying a
        // path); captureFrame has handed back any raster it held. There is no
        // message of ours for the host's failure, but the frame has none.
        return 0;
    }
}

int ROP_Zembra::captureFrame(fpreal time)
{
    if (!executePreFrameScript(time))
        return 0;

    UT_String plane;
    UT_String path;
    UT_String fullPath;
    evalString(plane, "cop2_plane", 0, time);
    evalString(path, "cop2_path", 0, time);

    if (!resolveCop2Path(path, fullPath)) {
        fail("Zembra: Invalid COP2 path.");
        return 0;
    }
    if (!getCOP2Node(fullPath, 1)) {
        fail("Zembra: Unable to find the COP2 node.");
        return 0;
    }
    if (!resolver)
        resolver = TIL_CopResolver::getResolver();
    if (!resolver) {
        fail("Zembra: Unable to retrieve COP2 resolver.");
        return 0;
    }

    const char *planeName = plane.c_str() ? plane.c_str() : "";
    const PXL_Raster *raster = resolver->getRaster(fullPath, planeName, requestComponent,
                                                   requestUseCache, requestScale, requestMode);
    if (!raster) {
        fail("Zembra: Unable to retrieve COP2 node raster.");
        return 0;
    }

    const char *problem = nullptr;
    std::shared_ptr<const std::vector<uint8>> bytes;
    try {
        if (!raster->getPixels())
            problem = "Zembra: Invalid COP2 node raster.";
        else if (!isFloatFormat(raster->getFormat()))
            problem = "Zembra: Non floating raster formats are not supported.";
        else if (!roomForOneMore(frameTimes) || !keepFrame(raster, bytes))
            problem = "Zembra: Unable to process COP2 node raster.";
    } catch (...) {
        resolver->returnRaster(raster);
        throw;
    }
    resolver->returnRaster(raster);
    if (problem) {
        fail(problem);
        return 0;
    }
    frameTimes.push_back(time);
    background.add(std::move(bytes), width, height);

    try {
        if (error() < UT_ERROR_ABORT)
            executePostFrameScript(time);
    } catch (...) {
        // The frame is kept; the post-frame script's outcome never matters.
    }
    return 1;
}

void ROP_Zembra::fail(const char *message) { addError(messageCode, message); }

void ROP_Zembra::reportFramesEncoded(int64 encoded)
{
    if (framesEncoded)
        framesEncoded(encoded);
}

void ROP_Zembra::setFramesEncodedCallback(FramesEncodedCallback callback)
{
    framesEncoded = std::move(callback);
}

void ROP_Zembra::setThreadCount(int32 threads) { threadCount = threads; }

void ROP_Zembra::setBackgroundEncoding(bool encodeDuringRender)
{
    backgroundEncoding = encodeDuringRender;
}

int ROP_Zembra::writeError() const { return fileWriteError; }

void ROP_Zembra::setCodingFixed(bool fixed) { codingFixed = fixed; }

void ROP_Zembra::setAlphaTransparency(bool transparent) { alphaTransparency = transparent; }

void ROP_Zembra::setPreviewQuality(int32 quality)
{
    previewQuality =
        std::clamp(quality, GIF_CodingOptions::smallestQuality, GIF_CodingOptions::largestQuality);
}

void ROP_Zembra::setEncodingMemory(int64 bytes)
{
    encodingMemory = bytes > 0 ? std::size_t(bytes) : 0;
}

bool ROP_Zembra::resolveCop2Path(const char *path, UT_String &fullPath)
{
    OP_Node *node = findNode(path);
    if (!node || node->getOpTypeID() != COP2_OPTYPE_ID)
        return false;
    COP2_Node *cop = node->castToCOP2Node();
    if (!cop)
        return false;
    cop->getFullPath(fullPath);
    return true;
}

bool ROP_Zembra::convertRaster(const PXL_Raster *raster)
{
    std::shared_ptr<const std::vector<uint8>> bytes;
    return keepFrame(raster, bytes);
}

bool ROP_Zembra::keepFrame(const PXL_Raster *raster,
                           std::shared_ptr<const std::vector<uint8>> &kept)
{
    if (!raster || !raster->getPixels())
        return false;
    const int32 rasterWidth = raster->getXres();
    const int32 rasterHeight = raster->getYres();
    if (rasterWidth < 0 || rasterHeight < 0)
        return false;
    if (width == 0)
        width = rasterWidth;
    if (height == 0)
        height = rasterHeight;
    if (width == 0 || height == 0 || width != rasterWidth || height != rasterHeight)
        return false;
    const int format = raster->getFormat();
    if (!isFloatFormat(format))
        return false;

    const uint64 size = static_cast<uint64>(width) * static_cast<uint64>(height) * 4u;
    if (size > std::vector<uint8>().max_size())
        return false;
    try {
        auto bytes = std::make_shared<std::vector<uint8>>(static_cast<std::size_t>(size));
        ROP_ZembraRowConverter converter(raster->getPacking(), format);
        // Pixels of a row lie at equal distances, the same in every row.
        const auto *origin = static_cast<const uint8 *>(raster->getPixel(0, 0, 0));
        const std::ptrdiff_t pixelStep =
            width > 1 ? static_cast<const uint8 *>(raster->getPixel(1, 0, 0)) - origin : 0;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
        uint8 *out = bytes->data();
        for (int32 y = height - 1; y >= 0; --y, out += rowBytes)
            converter.convertRow(static_cast<const uint8 *>(raster->getPixel(0, y, 0)), pixelStep,
                                 width, out);
        if (!frames.append(bytes))
            return false;
        kept = std::move(bytes);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}
