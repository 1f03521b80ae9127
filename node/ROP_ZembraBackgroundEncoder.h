#pragma once

#include "ROP_ZembraFrameStore.h"

#include <GIF_CodingOptions.h>
#include <GIF_Failure.h>

#include <SYS/SYS_Types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GIF_FrameEncoder;
class GIF_StreamWriter;

// Encodes the frames of a clip (a render of the node, or the frames a Python
// script writes) into GIF frame blocks on a thread of its own while the
// frames are still being made, so that at the end there is only the file to
// write (writeBlock). The thread feeds each frame, as it is queued, to a
// GIF_FrameEncoder, in which the frames captured while earlier ones are
// encoding join them in flight, as many as the threads keep busy and a
// budget of memory holds. The blocks go into a frame store as they are made,
// so that a long clip keeps only a budget of them in memory, or, for a caller
// that writes them as they come, to that caller.
//
// Each frame is handed over as its bytes, shared with the caller's store,
// which the thread holds until the frame's block is made, as long as the
// frames waiting stay within a quarter of the store's memory budget; beyond
// it the thread lets go of them and reads them back from the caller's store
// when their turn comes, so that a clip captured faster than it is encoded
// does not hold every frame in memory. When the caller's store keeps no
// bytes (the coding cannot change before the file is written, so the blocks
// are the file's) there is nothing to read back: the frame is held, and the
// call that queues it waits first until the frames waiting fit the budget
// with it. The blocks' store has a quarter of the budget too, or, when the
// caller's store keeps no bytes, the three quarters that are not the waiting
// frames'. Either way the memory a clip holds stops growing with its length.
// The caller's store is borrowed from begin() until stop() or until finish()
// has returned.
//
// The thread starts with the first frame of a clip and ends at finish(),
// stop() or the destructor, each of which joins it; no thread outlives the
// object, nor do the encoder's workers.
class ROP_ZembraBackgroundEncoder {
public:
    ROP_ZembraBackgroundEncoder();
    ~ROP_ZembraBackgroundEncoder();
    ROP_ZembraBackgroundEncoder(const ROP_ZembraBackgroundEncoder &) = delete;
    ROP_ZembraBackgroundEncoder &operator=(const ROP_ZembraBackgroundEncoder &) = delete;

    // Starts a render of the frames that `frames` keeps, whose frames become
    // blocks coded as `settings` ask (index depth, diffusion or nearest
    // colour, tolerance, cropping, alpha), each with a delay of 0 that render end
    // replaces as the playback asks, on `threads` threads (as
    // GIF_FrameEncoder takes them), with as many frames in flight as
    // `inFlightMemory` holds (framesInFlightFor), once any earlier render's
    // work has stopped and its blocks are released. `encoded` is told, on
    // the encoding thread, of every frame encoded, by the count of frames
    // encoded then. Whether `frames` keeps bytes is read here and must stay
    // so until the render ends. With a `sink`, each block goes to it, on
    // the encoding thread and in order, as it is made, instead of into the
    // blocks' store (for a caller whose file is open and whose delays are
    // its own); a sink that returns false fails the work. Throws when
    // memory runs out, beginning nothing.
    void begin(const ROP_ZembraFrameStore &frames, const GIF_CodingOptions &settings, int32 threads,
               std::size_t inFlightMemory, std::function<void(std::size_t)> encoded,
               std::function<bool(std::vector<uint8> &&block)> sink = nullptr);

    // The most frames in flight (as GIF_FrameEncoder::setFramesInFlight
    // takes them) whose memory fits `memory` on a width x height canvas:
    // each frame's bytes, held until its block is made, with what the
    // encoder takes for it, and the bytes of the next frame, taken while the
    // oldest block is collected. At least 1, when not even one fits; 0, no
    // bound, for a memory of 0.
    static int32 framesInFlightFor(std::size_t memory, int32 width, int32 height);

    // What the last render's encoding came to, valid after finish(): the
    // frames in flight its encoder allowed (GIF_FrameEncoder::framesInFlight),
    // and the most frames the thread held at once, handed to the encoder or
    // taken for it.
    int32 framesInFlight() const { return inFlightAllowed; }
    std::size_t mostFramesHeld() const { return framesHeldAtMost; }
    // The most bytes of frames waiting at once, queued and not yet handed
    // to the encoder, valid after finish().
    std::size_t mostBytesWaiting() const { return bytesWaitingAtMost; }

    // Why the last clip's work failed, valid after finish() returned false:
    // the encoder's reason, write when the sink refused a block, or
    // allocation when memory or a thread could not be had.
    GIF_Failure failure() const { return failedBecause; }

    // Queues the frame just appended to the node's store, whose bytes
    // (width x height pixels of RGBA) `frame` holds, in capture order;
    // when the store keeps no bytes, once there is room for them. True
    // when it was queued; false, and the clip's blocks will not match its
    // frames, when no clip has begun, the clip was finished or stopped, its
    // work failed, or memory runs out.
    bool add(std::shared_ptr<const std::vector<uint8>> frame, int32 width, int32 height);

    // Drops the frames not yet encoded and has the thread end after the
    // frame it is on; the next begin(), stop() or the destructor joins it.
    void cancel();

    // Cancels, waits for the thread to end and releases the blocks; nothing
    // is queued until the next begin().
    void stop();

    // Waits until every frame queued has been encoded, or the work failed,
    // and joins the thread. True when the blocks cover every frame queued.
    bool finish();

    // Whether the blocks are those of exactly the frames that the store
    // keeps now, on this canvas, coded as these settings ask; only
    // meaningful once finish() returned true.
    bool matches(const ROP_ZembraFrameStore &frames, int32 width, int32 height,
                 const GIF_CodingOptions &settings) const;

    // Copies the encoded block of frame k into bytes; valid after finish().
    // False when the block cannot be read back.
    bool readBlock(std::size_t k, std::vector<uint8> &bytes) const { return blocks.read(k, bytes); }

    // Writes a block made by the encoder to the writer, opened for the
    // clip's canvas, with its delay replaced by `delay` (0 keeps the block's
    // own 0). False when the writer refuses it.
    static bool writeBlock(GIF_StreamWriter &writer, const std::vector<uint8> &block, int32 delay);

    // As writeBlock, for the block of frame k in the blocks' store, read
    // through `scratch`; valid after finish(), for the blocks in order.
    // False also when the block cannot be read back (the writer then has no
    // failure of its own).
    bool writeStoredBlock(GIF_StreamWriter &writer, std::size_t k, int32 delay,
                          std::vector<uint8> &scratch) const;

private:
    // Sets a flag that the thread waits on and wakes it.
    void signal(bool &flag);
    void work();
    // Moves the blocks the encoder has made into the store or the sink,
    // releases the frames they were made of and tells the host of them, one
    // by one. False, with `why` set, when a block cannot be taken.
    bool collect(GIF_Failure &why);

    struct Queued;
    // Reads the frame's bytes back from the node's store; false when they
    // cannot be had.
    bool readBack(Queued &frame) const;

    // A frame waiting for its block: its place in the node's store and its
    // bytes, or none when they were dropped to stay within the budget.
    struct Queued {
        std::size_t index = 0;
        std::shared_ptr<const std::vector<uint8>> bytes;
    };

    std::mutex lock;
    // Told when a frame leaves the queue or the work ends.
    std::condition_variable room;
    std::thread thread;
    // Driven by the thread alone and woken by the others; made by the first
    // begin(), while no thread runs.
    std::unique_ptr<GIF_FrameEncoder> encoder;
    const ROP_ZembraFrameStore *source = nullptr;
    // Frames handed over and not yet given to the encoder, in order, and the
    // bytes of those still held.
    std::deque<Queued> queued;
    std::size_t queuedBytes = 0;
    std::size_t waitingBudget = 0;
    std::size_t queuedCount = 0;
    // What the node's store was once the last frame was queued.
    uint64 sourceRevision = 0;
    // The frames given to the encoder whose blocks are not yet made; read
    // by the thread alone.
    std::deque<Queued> inFlight;
    ROP_ZembraFrameStore blocks;
    std::function<bool(std::vector<uint8> &&)> blockSink;
    // The blocks made, into the store or the sink; read by the thread
    // alone until it is joined.
    std::size_t blocksMade = 0;
    int32 canvasWidth = 0;
    int32 canvasHeight = 0;
    GIF_CodingOptions coding;
    int32 threadCount = 1;
    std::size_t inFlightBudget = 0;
    int32 inFlightAllowed = 0;
    std::size_t framesHeldAtMost = 0;
    std::size_t bytesWaitingAtMost = 0;
    GIF_Failure failedBecause = GIF_Failure::none;
    std::function<void(std::size_t)> progress;
    bool begun = false;
    bool finishing = false;
    bool cancelled = false;
    bool failed = false;
};
