#pragma once

#include "PY_ClipSettings.h"

#include <GIF_Failure.h>
#include <GIF_StreamWriter.h>
#include <ROP_ZembraBackgroundEncoder.h>
#include <ROP_ZembraFrameStore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Writes one GIF file from RGBA frames handed over one at a time, encoding
// them with the node's background encoder, on its thread (which drives the
// encoder's pool), while the caller makes the next ones. The file is the one
// the node writes for the same frames and settings, byte for byte: the
// frames are those the node would capture, frame n at n / fps seconds.
//
// The coding cannot change once the file is open, so the frames are kept
// nowhere but in the encoder's queue, as the renderer has the node do, and
// each block goes into the file as it is made, on the encoder's thread;
// only the newest waits for the next one (or for close), since the last
// frame's delay is the spacing before it. The frames waiting stay within a
// quarter of the frame memory and those in flight within the encoder's
// bound whatever the clip's length, and add waits while the frames waiting
// fill their share.
//
// Used by one thread at a time; the encoding thread is joined by close,
// discard and the destructor, which discards an open file.
class PY_ClipWriter {
public:
    // `frameMemory` is the budget the node's frame store has by default.
    explicit PY_ClipWriter(std::size_t frameMemory = ROP_ZembraFrameStore::defaultMemoryBudget);
    ~PY_ClipWriter();
    PY_ClipWriter(const PY_ClipWriter &) = delete;
    PY_ClipWriter &operator=(const PY_ClipWriter &) = delete;

    // Creates the file (a temporary file beside the path) for a width x
    // height canvas and begins the clip. The settings must be in range.
    // False, holding nothing, when the file cannot be created or memory
    // runs out; see failure() and errorNumber().
    bool open(const std::string &path, int32_t width, int32_t height,
              const PY_ClipSettings &settings);

    // Queues the next frame, width x height x 4 bytes, top row first, and
    // waits first while the frames waiting fill their memory. False when no
    // file is open or the encoding has failed: the file is discarded then.
    bool add(std::vector<uint8_t> &&frame);

    // Waits until every frame is encoded and written, writes the trailer
    // and puts the file in place of any earlier one. False, with the new
    // file removed and an earlier one untouched, when no file was open or
    // anything failed. Nothing is held afterwards.
    bool close();

    // Stops the encoding and removes the new file; an earlier file stays.
    void discard();

    // Whether a file is open; any thread may ask.
    bool isOpen() const { return opened; }

    // Why the last call that returned false failed, and the system's error
    // number for it (EIO when the system gave none).
    GIF_Failure failure() const { return failed; }
    int errorNumber() const { return error; }

    // The encoding of the last clip, for what it held (valid after close).
    const ROP_ZembraBackgroundEncoder &encoding() const { return encoder; }

private:
    // Writes the block held back, now that the next one has come, and
    // holds this one; on the encoder's thread.
    bool take(std::vector<uint8_t> &&block);
    bool writeHeld(bool last);
    int32_t delayOf(size_t frame, bool last) const;
    void fail(GIF_Failure why, int number);

    std::unique_ptr<GIF_StreamWriter> writer;
    std::atomic<bool> opened{false};
    PY_ClipSettings clip;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    // The frames' sizes alone, as the encoder counts them; declared before
    // the encoder, which borrows it until its thread is joined.
    ROP_ZembraFrameStore frames;
    ROP_ZembraBackgroundEncoder encoder;
    // The newest block, not yet written, and the count of blocks written;
    // the encoder's thread's until it is joined, as is the writer.
    std::vector<uint8_t> held;
    bool holding = false;
    size_t blocksWritten = 0;
    GIF_Failure failed = GIF_Failure::none;
    int error = 0;
};
