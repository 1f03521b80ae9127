#pragma once

#include "GIF_CodingOptions.h"
#include "GIF_Failure.h"
#include "internal/frame/GIF_EncoderSettings.h"
#include "internal/frame/GIF_FrameCoding.h"
#include "internal/threads/GIF_RunSignal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GIF_AlphaFrames;
class GIF_FrameScratch;
class GIF_PreviewCoder;
class GIF_ThreadPool;
namespace GIF_FramePipeline {
class Pipeline;
}

// Turns the RGBA frames of a clip, one after the other as they are made, into
// the frame blocks that a GIF_StreamWriter on the same canvas would write for
// them, kept in memory, so that frames can be encoded while later ones are
// still being made and the file written afterwards with
// GIF_StreamWriter::addFrameBlock. With more than one thread the frames go
// through the pipeline of GIF_StreamWriter::addFrames, several in flight at
// once (as many as setFramesInFlight allows), and each frame that arrives
// joins the frames in flight. A clip of the preview method is coded one
// frame after the other as it arrives, each frame from the screen the one
// before left, on the calling thread.
//
// Calling order: open once, add once per frame in display order, with wait
// in between as the caller likes, finish, then takeBlocks; close (or
// destroy) ends it all. Used by one thread at a time, except wake().
class GIF_FrameEncoder {
public:
    GIF_FrameEncoder() = default;
    ~GIF_FrameEncoder();
    GIF_FrameEncoder(const GIF_FrameEncoder &) = delete;
    GIF_FrameEncoder &operator=(const GIF_FrameEncoder &) = delete;

    // Threads for the clips opened from now on, as
    // GIF_StreamWriter::setThreadCount takes them; false for a negative
    // count.
    bool setThreadCount(int32_t threads);

    // The most frames in flight at once in the clips opened from now on, so
    // that their memory stays within a budget however many threads there
    // are: 0 for one per worker thread and one more, 1 for one frame at a
    // time (each still mapped on every thread), 2 or more for at most that
    // many, never more than with 0. The blocks are the same whatever the
    // count. False, changing nothing, for a negative count.
    bool setFramesInFlight(int32_t frames);

    // What one frame in flight on a width x height canvas takes beside the
    // frame the encoder borrows: its mapped pixels and its work area.
    static size_t frameMemory(int32_t width, int32_t height);

    // The most frames in flight at once in the open clip; 0 when none is
    // open.
    int32_t framesInFlight() const;

    // The tolerance and cropping of the clips opened from now on, as
    // GIF_StreamWriter::setTolerance and setCrop take them.
    bool setTolerance(int32_t tolerance);
    void setCrop(bool crop) { settings.setCrop(crop); }

    // Alpha as transparency for the clips opened from now on, as
    // GIF_StreamWriter::setAlpha takes it. A frame's block is made when the
    // next frame is added, or at finish, since the next frame decides how
    // it is disposed of; the frames go one after the other, each on the
    // pool.
    void setAlpha(bool alpha) { settings.setAlpha(alpha); }

    // Starts a clip on a width x height canvas (1 to GIF_maxCanvasSide on a
    // side) whose frames become blocks of this delay (0 to GIF_maxDelay) and
    // index depth (2 to 8), mapped with diffusion or by nearest colour, and
    // takes the memory for the frames in flight; the blocks of an earlier clip
    // that were not taken are dropped. False, changing nothing, when already
    // open; false, holding nothing, for an argument out of range or when the
    // memory cannot be allocated.
    bool open(int32_t width, int32_t height, int32_t delay, int32_t depth, bool diffusion);

    // As open with a delay of 0 and options' depth and dither, for a clip
    // coded with options' tolerance, cropping and alpha in place of those
    // set (which stay for later clips); the playback is the file's
    // business. False, changing nothing, also for options that are not
    // valid().
    bool open(int32_t width, int32_t height, const GIF_CodingOptions &options);

    // Adds the next frame (width x height x 4 bytes of the canvas, top row
    // first), borrowed until blockCount() has passed it or the encoder is
    // closed. On one thread, or one frame in flight, it is encoded before
    // add returns (with alpha as transparency mapped, its block made with
    // the next add or at finish); otherwise it
    // joins the frames in flight, once the blocks of the frames it has to
    // wait behind are made. False when not open, the frame is null, or a
    // frame failed (memory), after which every later call fails too, since
    // the previous frame is lost.
    bool add(const uint8_t *rgba);

    // Waits until the oldest frame in flight has its block or wake() is
    // called (a wake-up since the last wait counts), and takes every block
    // made. With no frame in flight only a wake-up ends it. False as add.
    bool wait();

    // Ends the current or the next wait(); any thread may call it at any
    // time.
    void wake() { signal.wake(); }

    // Waits for the blocks of every frame added, then releases the memory
    // and threads of the frames in flight; the blocks stay. False as add.
    bool finish();

    // The blocks made so far, one per frame in order.
    size_t blockCount() const { return blocks.size(); }

    // Hands over the blocks made so far.
    std::vector<std::vector<uint8_t>> takeBlocks();

    // Drops the frames still in flight and releases everything.
    void close();

    // Why the last call that returned false failed; none after a success.
    GIF_Failure lastFailure() const { return failure; }

private:
    class BlockSink;

    bool fail(GIF_Failure why);
    bool openClip(int32_t width, int32_t height, int32_t delay, int32_t depth, bool diffusion,
                  const GIF_EncoderSettings &chosen);
    // The pipeline, or the one-frame form's memory, of a clip coded by the
    // classic method; false when it cannot be had.
    bool allocateClassic(int32_t width, int32_t height, int32_t depth, bool diffusion,
                         const GIF_EncoderSettings &chosen);
    bool addSerially(const uint8_t *rgba);
    // Makes the block of the frame held with alpha as `next` (none at the
    // end of the clip) decides; false when memory runs out.
    bool keepHeldBlock(const uint8_t *next);
    // Ends the frames in flight: their memory, the pool and the sink.
    void release();

    GIF_RunSignal signal;
    std::vector<std::vector<uint8_t>> blocks;
    GIF_ThreadPool *pool = nullptr;
    BlockSink *sink = nullptr;
    GIF_FramePipeline::Pipeline *pipeline = nullptr;
    // The one-thread form's frame buffer and block memory.
    uint8_t *frameBuffer = nullptr;
    uint8_t *work = nullptr;
    size_t workSize = 0;
    GIF_FrameScratch *scratch = nullptr;
    // The open clip's frames with alpha as transparency, or none.
    GIF_AlphaFrames *alphaFrames = nullptr;
    // The open clip's coder when the preview method codes it, or none.
    GIF_PreviewCoder *preview = nullptr;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t frameDelay = 0;
    GIF_EncoderSettings settings;
    int32_t inFlightLimit = 0;
    // How the open clip codes its frames: settings as they were at open.
    GIF_FrameCoding::Options coding = {};
    bool opened = false;
    bool firstFrame = false;
    bool broken = false;
    GIF_Failure failure = GIF_Failure::none;
};
