#ifndef GIF_FRAMEENCODER_H
#define GIF_FRAMEENCODER_H

#include "GIF_Failure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GIF_ThreadPool;

// Turns RGBA frames, one after the other, into the frame blocks that a
// GIF_StreamWriter on the same canvas would write for them, in memory, so
// that frames can be encoded while later ones are still being made and the
// file written afterwards with GIF_StreamWriter::addFrameBlock. Like the
// writer it keeps the last mapped frame, which the next frame is compared
// against.
//
// Calling order: open once, encode once per frame in display order, close
// (or destroy). Used by one thread at a time; with more than one thread it
// keeps a pool of workers from open to close.
class GIF_FrameEncoder
{
public:
    GIF_FrameEncoder() = default;
    ~GIF_FrameEncoder();
    GIF_FrameEncoder(const GIF_FrameEncoder &) = delete;
    GIF_FrameEncoder &operator=(const GIF_FrameEncoder &) = delete;

    // Threads for the canvases opened from now on, as
    // GIF_StreamWriter::setThreadCount takes them; false for a negative
    // count.
    bool setThreadCount(int32_t threads);

    // Takes the frame buffer and the memory for one block of a width x
    // height canvas (1 to 65535 on a side). False, holding nothing, when
    // already open, for a canvas out of range, or when the memory cannot be
    // allocated.
    bool open(int32_t width, int32_t height);

    // Replaces `block` with the frame block of the RGBA frame (width x height
    // x 4 bytes of the canvas, top row first, borrowed for the call), as
    // GIF_StreamWriter::addFrame would write it after the frames encoded
    // before. False, with `block` and the encoder unchanged, when not open,
    // the frame is null, or depth (2 to 8) or delay (0 to 65535) is out of
    // range; false when memory runs out, after which every later encode
    // fails too, since the previous frame is lost.
    bool encode(const uint8_t *rgba, int32_t delay, int32_t depth,
                bool diffusion, std::vector<uint8_t> &block);

    // Releases the buffers and joins the pool; nothing is held afterwards.
    void close();

    // Why the last call that returned false failed; none after a success.
    GIF_Failure lastFailure() const { return failure; }

private:
    bool fail(GIF_Failure why);

    uint8_t *frameBuffer = nullptr;
    uint8_t *work = nullptr;
    size_t workSize = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    bool firstFrame = false;
    bool broken = false;
    GIF_Failure failure = GIF_Failure::none;
    int32_t threadCount = 1;
    GIF_ThreadPool *pool = nullptr;
};

#endif
