#pragma once

#include "PY_ClipSettings.h"

#include <GIF_Failure.h>
#include <GIF_StreamWriter.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes one GIF file from RGBA frames handed over one at a time, encoding
// them on a thread of its own (which drives the stream writer's pool) while
// the caller makes the next ones. The file is the one the node writes for
// the same frames and settings, byte for byte: the frames are those the node
// would capture, frame n at n / fps seconds.
//
// At most a few batches of frames wait at once, so that a long clip never
// sits in memory whole: add waits while the queue is full. With delays at
// the frame rate the newest frame waits for the next one (or for close),
// since the last frame's delay is the spacing before it.
//
// Used by one thread at a time; the encoding thread is joined by close,
// discard and the destructor, which discards an open file.
class PY_ClipWriter {
public:
    PY_ClipWriter() = default;
    ~PY_ClipWriter();
    PY_ClipWriter(const PY_ClipWriter &) = delete;
    PY_ClipWriter &operator=(const PY_ClipWriter &) = delete;

    // Creates the file (a temporary file beside the path) for a width x
    // height canvas and starts the encoding thread. The settings must be in
    // range. False, holding nothing, when the file cannot be created; see
    // failure() and errorNumber(). Throws std::system_error when no thread
    // can be started, discarding the file.
    bool open(const std::string &path, int32_t width, int32_t height,
              const PY_ClipSettings &settings);

    // Queues the next frame, width x height x 4 bytes, top row first, and
    // waits first while the queue is full. False when no file is open or
    // the encoding has failed: the file is discarded then.
    bool add(std::vector<uint8_t> &&frame);

    // Waits until every frame is written, writes the trailer and puts the
    // file in place of any earlier one. False, with the new file removed and
    // an earlier one untouched, when no file was open or anything failed.
    // Nothing is held afterwards.
    bool close();

    // Stops the encoding and removes the new file; an earlier file stays.
    void discard();

    // Whether a file is open; any thread may ask.
    bool isOpen() const { return opened; }

    // Why the last call that returned false failed, and the system's error
    // number for it (EIO when the system gave none).
    GIF_Failure failure() const { return failed; }
    int errorNumber() const { return error; }

private:
    void encode();
    int32_t delayOf(size_t frame, bool last) const;
    void fail(GIF_Failure why, int number);

    std::unique_ptr<GIF_StreamWriter> writer;
    std::atomic<bool> opened{false};
    PY_ClipSettings clip;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    size_t batchLength = 1;
    size_t queueLength = 1;
    size_t heldBack = 0;
    std::thread thread;

    // Guarded by lock: the frames handed over and not yet written, what the
    // caller asks of the thread, and how the thread has fared.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<std::vector<uint8_t>>> queued;
    size_t written = 0;
    bool closing = false;
    bool stopping = false;
    bool encodingFailed = false;
    GIF_Failure failed = GIF_Failure::none;
    int error = 0;
};
