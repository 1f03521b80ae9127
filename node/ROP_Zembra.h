#pragma once

#include "ROP_ZembraBackgroundEncoder.h"
#include "ROP_ZembraFrameStore.h"
#include "ROP_ZembraGifSettings.h"
#include "ROP_ZembraRenderControl.h"
#include "ROP_ZembraRenderSettings.h"

#include <ROP/ROP_Node.h>
#include <SYS/SYS_Types.h>
#include <UT/UT_String.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class GIF_StreamWriter;
class OP_Network;
class OP_Operator;
class PXL_Raster;
class TIL_CopResolver;
class UT_Interrupt;

// The output driver that captures one plane of a compositing node per frame
// and keeps every frame as RGBA bytes until the next render starts, in a
// frame store that holds a budget of them in memory and the rest in a
// temporary file.
//
// Each frame is encoded on a background thread as soon as it is captured,
// with the coding parameters (dither, tolerance, cropping, colours) as they
// stand at render start; render end writes the blocks already made, with the
// delays that the playback asks for, or encodes the kept frames again when a
// coding parameter has changed since or the background work failed, so the
// file is the same either way. When the program driving the render has said
// that nothing changes a coding parameter (ROP_ZembraRenderControl::
// setCodingFixed), the frames encoded during the render are not kept: the
// store has their sizes alone, and render end writes the blocks or fails.
//
// The threads it encodes on, whether it encodes during the render and the
// frames' memory are fixed at render start: the first two as the program
// driving the render set them through ROP_ZembraRenderControl, else as the
// environment asks; the memory as the environment asks, with the frames
// encoded at once bounded only when the program sets their memory.
//
// No render operation lets an exception out: the host calls them through the
// kit's C++ interface, where an exception would end the host.
class ROP_Zembra : public ROP_Node, public ROP_ZembraRenderControl {
public:
    ROP_Zembra(OP_Network *parent, const char *name, OP_Operator *op);
    ~ROP_Zembra() override;

    bool updateParmsFlags() override;
    // Always 1: the pre-render script's result or absence does not matter.
    int onRenderStart(int nframes, fpreal tstart, fpreal tend) override;
    // Captures the frame at the time: 1 when a frame was appended, 0 with one
    // message (code 23) when capture failed, 0 without a message when the
    // pre-frame script said no.
    int onRenderFrame(fpreal time, UT_Interrupt *boss) override;
    // Writes every kept frame, in capture order, into the file that
    // "output_file" names at time 0: 1 when the whole file was written, 0 with
    // one message (code 23) otherwise. The frames stay in place.
    int onRenderEnd() override;

    // Looks the path up from this node (a relative path starts here) and, when
    // it names a compositing node, writes that node's absolute path.
    bool resolveCop2Path(const char *path, UT_String &fullPath);
    // Appends the raster as one RGBA frame, top row first. The first raster
    // after onRenderStart fixes the canvas; false, with nothing appended, for
    // a missing raster or storage, a zero or different size, a non-float
    // format, or a frame too large to allocate.
    bool convertRaster(const PXL_Raster *raster);

    void setFramesEncodedCallback(FramesEncodedCallback callback) override;
    void setThreadCount(int32 threads) override;
    void setBackgroundEncoding(bool background) override;
    int writeError() const override;
    bool replaceFailed() const override { return fileReplaceFailed; }
    void setTemporaryName(const std::string &name) override { temporaryName = name; }
    void setCodingFixed(bool fixed) override;
    void setAlphaTransparency(bool transparent) override;
    void setPreviewQuality(int32 quality) override;
    void setEncodingMemory(int64 bytes) override;
    PlayedLength playedLength() const override { return played; }

    fpreal endTime;
    ROP_ZembraFrameStore frames;
    // The host time of each kept frame, for delays at the scene's rate.
    std::vector<fpreal> frameTimes;
    int32 width;
    int32 height;
    TIL_CopResolver *resolver;

private:
    void beginBackground();
    // The parameters' settings with this render's alpha as transparency and
    // preview quality.
    GIF_CodingOptions fileSettings();
    int captureFrame(fpreal time);
    // convertRaster, sharing the frame's bytes with `bytes` as well.
    bool keepFrame(const PXL_Raster *raster, std::shared_ptr<const std::vector<uint8>> &bytes);
    int writeGif();
    int writePreparedBlocks(GIF_StreamWriter &writer, const std::vector<int32> &delays);
    int encodeFrames(GIF_StreamWriter &writer, const GIF_CodingOptions &settings,
                     const std::vector<int32> &delays);
    int closeWriter(GIF_StreamWriter &writer);
    void fail(const char *message);
    void reportFramesEncoded(int64 encoded);

    // What the driving program set, standing in for the environment's.
    std::optional<int32> threadCount;
    std::optional<bool> backgroundEncoding;
    bool codingFixed = false;
    bool alphaTransparency = false;
    int32 previewQuality = GIF_CodingOptions::defaultQuality;
    std::optional<std::size_t> encodingMemory;
    std::string temporaryName;
    // Called from the encoding thread, so declared before it.
    FramesEncodedCallback framesEncoded;
    // This render's, fixed at render start.
    ROP_ZembraRenderSettings renderSettings;
    // The writer's, once the render end has written the file or failed to.
    int fileWriteError = 0;
    bool fileReplaceFailed = false;
    // The delays of the file render end wrote last.
    PlayedLength played;

    // Declared after the frames, so that it stops borrowing them before they
    // go.
    ROP_ZembraBackgroundEncoder background;
};
