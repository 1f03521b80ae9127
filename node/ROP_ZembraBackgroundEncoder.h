#pragma once

#include "ROP_ZembraGifSettings.h"

#include <SYS/SYS_Types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GIF_FrameEncoder;

// Encodes the frames of a render into GIF frame blocks on a thread of its
// own while the render goes on, so that render end has only the file to
// write. The thread feeds each frame, as it is queued, to a GIF_FrameEncoder,
// in which the frames captured while earlier ones are encoding join them in
// flight. The frames are borrowed: the node keeps every frame it hands over
// unchanged in place until stop() or until finish() has returned.
//
// The thread starts with the first frame of a render and ends at finish(),
// stop() or the destructor, each of which joins it; no thread outlives the
// object, nor do the encoder's workers.
class ROP_ZembraBackgroundEncoder {
public:
    ROP_ZembraBackgroundEncoder();
    ~ROP_ZembraBackgroundEncoder();
    ROP_ZembraBackgroundEncoder(const ROP_ZembraBackgroundEncoder &) = delete;
    ROP_ZembraBackgroundEncoder &operator=(const ROP_ZembraBackgroundEncoder &) = delete;

    // Starts a render whose frames become blocks coded as `settings` ask
    // (index depth, diffusion or nearest colour, tolerance, cropping), each
    // with a delay of 0 that render end replaces as the playback asks, on
    // `threads` threads (as GIF_FrameEncoder takes them), once any earlier
    // render's work has stopped and its blocks are released. `encoded` is
    // told, on the encoding thread, of every frame encoded, by the count of
    // frames encoded then. Throws when memory runs out, beginning nothing.
    void begin(const ROP_ZembraGifSettings &settings, int32 threads,
               std::function<void(std::size_t)> encoded);

    // Queues a frame of width x height pixels of RGBA bytes, in capture
    // order. Nothing is queued, and the render's blocks will not match its
    // frames, when no render has begun, the render was finished or stopped,
    // or memory runs out.
    void add(const uint8 *frame, int32 width, int32 height);

    // Drops the frames not yet encoded and has the thread end after the
    // frame it is on; the next begin(), stop() or the destructor joins it.
    void cancel();

    // Cancels, waits for the thread to end and releases the blocks; nothing
    // is queued until the next begin().
    void stop();

    // Waits until every frame queued has been encoded, or the work failed,
    // and joins the thread. True when the blocks cover every frame queued.
    bool finish();

    // Whether the blocks are those of exactly these frames, on this canvas,
    // coded as these settings ask; only meaningful once finish() returned
    // true.
    bool matches(const std::vector<std::vector<uint8>> &frames, int32 width, int32 height,
                 const ROP_ZembraGifSettings &settings) const;

    // The encoded block of frame k; valid after finish().
    const std::vector<uint8> &block(std::size_t k) const { return blocks[k]; }

private:
    // Sets a flag that the thread waits on and wakes it.
    void signal(bool &flag);
    void work();
    // Tells the host of the blocks made since the last report, one by one.
    void report(std::size_t &reported);

    std::mutex lock;
    std::thread thread;
    // Driven by the thread alone and woken by the others; made by the first
    // begin(), while no thread runs.
    std::unique_ptr<GIF_FrameEncoder> encoder;
    // Frames handed over, in order, and the blocks made of them so far.
    std::vector<const uint8 *> queued;
    std::vector<std::vector<uint8>> blocks;
    int32 canvasWidth = 0;
    int32 canvasHeight = 0;
    ROP_ZembraGifSettings coding;
    int32 threadCount = 1;
    std::function<void(std::size_t)> progress;
    bool begun = false;
    bool finishing = false;
    bool cancelled = false;
    bool failed = false;
};
