#include "PY_ClipWriter.h"

#include <GIF_CodingOptions.h>

#include <cerrno>
#include <new>
#include <utility>

PY_ClipWriter::PY_ClipWriter(std::size_t frameMemory) : frames(frameMemory) {}

PY_ClipWriter::~PY_ClipWriter() { discard(); }

bool PY_ClipWriter::open(const std::string &path, int32_t width, int32_t height,
                         const PY_ClipSettings &settings)
{
    if (writer) {
        fail(GIF_Failure::refusedArgument, EBUSY);
        return false;
    }
    auto created = std::make_unique<GIF_StreamWriter>();
    if (!settings.coding.valid()) {
        fail(GIF_Failure::refusedArgument, EINVAL);
        return false;
    }
    errno = 0;
    if (!created->open(path.c_str(), width, height, settings.coding)) {
        fail(created->lastFailure(), errno);
        return false;
    }

    clip = settings;
    canvasWidth = width;
    canvasHeight = height;
    held.clear();
    holding = false;
    blocksWritten = 0;
    failed = GIF_Failure::none;
    error = 0;
    writer = std::move(created);
    frames.clear();
    frames.setKeepingBytes(false);
    try {
        // The frames in flight within a bound of their own besides the
        // threads', so that many threads on very large frames do not hold
        // one frame each: 1 GiB keeps every 1080p frame a thread could
        // take, and an 8000 x 8000 frame one at a time.
        encoder.begin(frames, settings.coding, settings.threads, std::size_t(1) << 30, nullptr,
                      [this](std::vector<uint8_t> &&block) { return take(std::move(block)); });
    } catch (const std::bad_alloc &) {
        writer.reset();
        fail(GIF_Failure::allocation, ENOMEM);
        return false;
    }
    opened = true;
    return true;
}

bool PY_ClipWriter::add(std::vector<uint8_t> &&frame)
{
    if (!writer) {
        fail(GIF_Failure::refusedArgument, EBADF);
        return false;
    }
    bool queued = false;
    try {
        auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(frame));
        queued = frames.append(bytes) && encoder.add(std::move(bytes), canvasWidth, canvasHeight);
    } catch (const std::bad_alloc &) {
    }
    if (queued)
        return true;
    const GIF_Failure why = encoder.failure();
    discard();
    // A block the writer refused has its failure recorded already.
    if (why != GIF_Failure::write)
        fail(why == GIF_Failure::none ? GIF_Failure::allocation : why, 0);
    return false;
}

bool PY_ClipWriter::close()
{
    if (!writer) {
        fail(GIF_Failure::refusedArgument, EBADF);
        return false;
    }
    bool closed = false;
    if (encoder.finish()) {
        errno = 0;
        closed = writeHeld(true) && writer->close();
        if (!closed)
            fail(writer->lastFailure(), writer->writeError() != 0 ? writer->writeError() : errno);
    } else if (encoder.failure() != GIF_Failure::write) {
        const GIF_Failure why = encoder.failure();
        fail(why == GIF_Failure::none ? GIF_Failure::allocation : why, 0);
    }
    encoder.stop();
    opened = false;
    // A stream writer destroyed with its file open removes what it wrote.
    writer.reset();
    frames.clear();
    return closed;
}

void PY_ClipWriter::discard()
{
    encoder.stop();
    opened = false;
    writer.reset();
    frames.clear();
    held = std::vector<uint8_t>();
    holding = false;
}

bool PY_ClipWriter::take(std::vector<uint8_t> &&block)
{
    errno = 0;
    if (!writeHeld(false)) {
        // Read by the caller once the encoder's thread has ended.
        fail(writer->lastFailure(), writer->writeError() != 0 ? writer->writeError() : errno);
        return false;
    }
    held = std::move(block);
    holding = true;
    return true;
}

bool PY_ClipWriter::writeHeld(bool last)
{
    if (!holding)
        return true;
    if (!ROP_ZembraBackgroundEncoder::writeBlock(*writer, held, delayOf(blocksWritten, last)))
        return false;
    holding = false;
    ++blocksWritten;
    return true;
}

void PY_ClipWriter::fail(GIF_Failure why, int number)
{
    failed = why;
    error = number != 0 ? number : EIO;
}

int32_t PY_ClipWriter::delayOf(size_t frame, bool last) const
{
    if (clip.coding.playback == GIF_CodingOptions::Playback::none)
        return 0;
    // Frame n is at n / fps, the first at 0, and has the delay the node
    // gives a frame at that time: to the next frame's time, or for the last
    // frame over the spacing before it.
    if (last && frame == 0)
        return GIF_CodingOptions::smallestDelay;
    const double at = double(frame) / clip.fps;
    const double next = last ? GIF_CodingOptions::timeAfter(double(frame - 1) / clip.fps, at)
                             : double(frame + 1) / clip.fps;
    bool capped = false;
    return GIF_CodingOptions::frameDelay(0.0, at, next, capped);
}
