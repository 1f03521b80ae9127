#pragma once

#include "GIF_Failure.h"
#include "frame/GIF_FrameCoding.h"
#include "threads/GIF_OrderedRing.h"
#include "threads/GIF_RunSignal.h"
#include "threads/GIF_ThreadPool.h"

#include <cstddef>
#include <cstdint>

// A run of frames that the writer and the frame encoder spread over their
// pool, giving exactly the bytes of the frames coded one after the other.
//
// A run keeps an ordered ring of slots (GIF_OrderedRing), one per frame in
// flight, each with the frame's mapped pixels and a work area that holds
// first the palette's scratch copy and then the encoded frame block. Every
// frame goes through GIF_FrameCoding's two steps. The thread that drives the
// run hands its blocks to a sink in frame order, each as soon as it is
// ready: the writer's sink writes them to the file, the frame encoder's
// keeps them in memory.
// - Nearest colour: frame N's palette needs frame N - 1 mapped in full, so
//   the driving thread builds and maps one frame after the other, each on
//   the whole pool, and only the encoding of the block goes on behind it.
// - Diffusion: palettes never see the previous frame, so each frame is one
//   task, palette, mapping and block; its mapping runs behind the previous
//   frame's, which it reads pixel by pixel, through that frame's progress.
// Tasks start in the order they were queued and a mapping only ever waits
// for the frame before it, which started earlier, so some frame always
// makes progress. Frames may join a run one by one, as they are made.
namespace GIF_FramePipeline {

// Where a run's frame blocks go, in frame order, on the driving thread. Each
// call sets `failure`.
class Sink {
public:
    GIF_Failure failure = GIF_Failure::none;

    // The next frame's block; false when it could not be kept.
    virtual bool take(const uint8_t *bytes, size_t size) = 0;
    // The next frame's block could not be encoded (its code tree could not
    // be allocated): `bytes` are what was made before that point.
    virtual void takeUnencoded(const uint8_t *bytes, size_t size) = 0;
    // The next frame could not be mapped.
    virtual void takeUnmapped() = 0;

protected:
    ~Sink() = default;
};

struct Slot;

// What the tasks of a run share.
struct Run {
    GIF_ThreadPool *pool;
    GIF_RunSignal *signal;
    GIF_OrderedRing<Slot> *ring;
    int32_t width;
    int32_t height;
    GIF_FrameCoding::Options coding;
    int64_t count;
    size_t workSize;
    bool cancelled = false;  // guarded by the signal's lock
};

// A run of frames of one canvas and coding through the pool, fed
// one frame at a time by one driving thread. The first failure ends the run:
// every later call returns false then, and written() tells how many frames
// went to the sink. Destroying a run cancels the frames still in flight and
// waits for its tasks.
class Pipeline {
public:
    // `previous` is the mapped frame before the run's first, or none when
    // that is the file's first frame; it is read until the first frame is
    // mapped. At most `inFlight` frames (2 or more) are in flight at once,
    // one per worker and one more when that is fewer, or when it is 0.
    Pipeline(GIF_ThreadPool &pool, Sink &sink, GIF_RunSignal &signal, const uint8_t *previous,
             int32_t width, int32_t height, const GIF_FrameCoding::Options &coding,
             size_t inFlight = 0);

    // The memory of one frame in flight on this canvas: its mapped pixels
    // and its work area.
    static size_t frameMemory(int32_t width, int32_t height);
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // The slots' memory; false when it cannot be allocated, and the run
    // takes no frame.
    bool allocate();

    // Starts the next frame, borrowed until its block went to the sink,
    // after handing over the blocks of the frames it must wait for; its
    // block carries `delay`.
    bool add(const uint8_t *frame, int32_t delay);

    // Waits until the oldest frame in flight is finished or the signal is
    // woken (a wake-up since the last wait counts), and hands over every
    // block that is ready. With no frame in flight only a wake-up ends it.
    bool waitForBlock();

    // Hands over the blocks of every frame added.
    bool finish();

    size_t written() const { return slots.taken(); }
    size_t inFlight() const { return slots.capacity(); }

    // After finish() or a failure: the mapping that a writer coding one
    // frame after the other holds then (the failed frame's when only its
    // block failed), or none when no frame of the run was mapped.
    const uint8_t *lastMapped();

private:
    bool start(const uint8_t *frame, int32_t delay);
    bool writeNext();
    bool writeFinished();
    bool stop();

    Sink &sink;
    const uint8_t *const firstPrevious;
    Run run;
    GIF_OrderedRing<Slot> slots;
    bool over = false;
    GIF_TaskGroup group;
};

}  // namespace GIF_FramePipeline
