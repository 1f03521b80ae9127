#pragma once

#include "GIF_ColourTable.h"
#include "GIF_Failure.h"
#include "pipeline/GIF_RunSignal.h"
#include "pipeline/GIF_ThreadPool.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class GIF_ByteBuffer;
class GIF_CodeTree;
class GIF_FrameScratch;

// The stages of a frame that the threaded writer spreads over its pool, for
// one frame at a time or for a run of frames, each giving exactly the bytes
// of the plain path.
//
// A run keeps a ring of slots, one per frame in flight, each with the
// frame's mapped pixels and a work area that holds first the palette's
// scratch copy and then the encoded frame block. The thread that drives the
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
namespace GIF_FramePipeline
{

// How the frames of a file are coded, the same for all of them.
struct Coding
{
    int32_t depth;
    bool diffusion;
    int32_t tolerance;  // of the unchanged-pixel test, 0 for exact
    bool crop;          // blocks cover only the coded area
};

// The writer's state that a run reads and updates as addFrame would.
struct WriterState
{
    std::FILE *file;
    uint8_t *frameBuffer;  // the last mapped frame
    GIF_FrameScratch *scratch;  // the writer's, for one frame at a time
    bool firstFrame;
    bool writeFailed;
    GIF_Failure failure;  // of the last frame added or refused
};

// The frame block of a mapped canvas: the whole canvas, or only the coded
// area when cropping; as writeFrameBlock otherwise.
bool writeCodedBlock(std::FILE *file, const uint8_t *mapped, int32_t width,
                     int32_t height, int32_t delay, const GIF_ColourTable &table,
                     bool crop, GIF_CodeTree &tree);
bool writeCodedBlock(GIF_ByteBuffer *buffer, const uint8_t *mapped,
                     int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table, bool crop,
                     GIF_CodeTree &tree);

// The colour table and mapping of one frame into `frameBuffer`, which holds
// the previous mapped frame unless `firstFrame`. With a pool the palette cut
// and the nearest mapping are spread over it (the mapping into scratch
// memory, copied to the frame buffer once every range has succeeded);
// without one they run on the calling thread. The palette's copy is
// `scratch`'s. False, with the frame buffer unchanged, when memory could
// not be allocated.
bool mapFrame(GIF_ThreadPool *pool, GIF_FrameScratch &scratch,
              uint8_t *frameBuffer, bool firstFrame, const uint8_t *rgba,
              int32_t width, int32_t height, const Coding &coding,
              GIF_ColourTable &table);

// One frame as addFrame adds it: mapFrame, then the block written to the
// file. Returns what addFrame returns and sets the failure it gives.
bool addFrame(GIF_ThreadPool *pool, WriterState &writer, const uint8_t *rgba,
              int32_t width, int32_t height, int32_t delay,
              const Coding &coding);

// Writes an encoded frame block to the writer's file and flushes it, as
// addFrame does: false, with the writer marked failed and the reason set,
// when the write or the flush failed.
bool writeBlock(WriterState &writer, const uint8_t *bytes, size_t size);

// frames[0, count), none of them null, with delays[0, count), as count
// calls of addFrame on the plain path give them: returns count when all
// were added, else the index of the frame whose addFrame would have
// returned false first, with the writer left as that call leaves it. The
// frames are borrowed for the call.
size_t addFrames(GIF_ThreadPool &pool, WriterState &writer,
                 const uint8_t *const *frames, const int32_t *delays,
                 size_t count, int32_t width, int32_t height,
                 const Coding &coding);

// Where a run's frame blocks go, in frame order, on the driving thread. Each
// call sets `failure`.
class Sink
{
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
struct Run
{
    GIF_ThreadPool *pool;
    GIF_RunSignal *signal;  // its lock guards the slots' `finished`
    int32_t width;
    int32_t height;
    Coding coding;
    int64_t count;
    size_t workSize;
    bool cancelled = false;  // guarded by the signal's lock
};

// A run of frames of one canvas and coding through the pool, fed
// one frame at a time by one driving thread. The first failure ends the run:
// every later call returns false then, and written() tells how many frames
// went to the sink. Destroying a run cancels the frames still in flight and
// waits for its tasks.
class Pipeline
{
public:
    // `previous` is the mapped frame before the run's first, or none when
    // that is the file's first frame; it is read until the first frame is
    // mapped.
    Pipeline(GIF_ThreadPool &pool, Sink &sink, GIF_RunSignal &signal,
             const uint8_t *previous, int32_t width, int32_t height,
             const Coding &coding);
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

    size_t written() const { return writtenCount; }

    // After finish() or a failure: the mapping that the plain path's frame
    // buffer holds then (the failed frame's when only its block failed), or
    // none when no frame of the run was mapped.
    const uint8_t *lastMapped();

private:
    Slot &slotOf(size_t frame);
    bool start(const uint8_t *frame, int32_t delay);
    bool isFinished(size_t frame);
    bool writeNext();
    bool writeFinished();
    bool stop();

    Sink &sink;
    const uint8_t *const firstPrevious;
    Run run;
    size_t slotCount;
    Slot *slots = nullptr;
    size_t started = 0;
    size_t writtenCount = 0;
    bool over = false;
    GIF_TaskGroup group;
};

}
