#include "PY_ClipWriter.h"

#include <ROP_ZembraGifSettings.h>
#include <ROP_ZembraPlayback.h>

#include <cerrno>
#include <new>
#include <utility>

PY_ClipWriter::PY_ClipWriter(std::size_t frameMemory) : frames(frameMemory) {}

PY_ClipWriter::~PY_ClipWriter()
{
    discard();
}

bool
PY_ClipWriter::open(const std::string &path, int32_t width, int32_t height,
                    const PY_ClipSettings &settings)
{
    if (writer) {
        fail(GIF_Failure::refusedArgument, EBUSY);
        return false;
    }
    auto created = std::make_unique<GIF_StreamWriter>();
    if (!created->setTolerance(settings.tolerance)) {
        fail(GIF_Failure::refusedArgument, EINVAL);
        return false;
    }
    created->setCrop(settings.crop);
    // The stream writer writes the looping block when the delay it opens
    // with is not 0.
    errno = 0;
    if (!created->open(path.c_str(), width, height,
                       settings.playback == ROP_ZembraPlayback::loop ? 1 : 0))
    {
        fail(created->lastFailure(), errno);
        return false;
    }

    ROP_ZembraGifSettings file;
    file.dither = settings.dither;
    file.depth = settings.depth;
    file.tolerance = settings.tolerance;
    file.crop = settings.crop;
    file.playback = settings.playback;
    coding = settings;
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
        // No bound on the frames in flight but the threads', as the node's
        // in a host.
        encoder.begin(frames, file, settings.threads, 0, nullptr,
                      [this](std::vector<uint8_t> &&block) {
                          return take(std::move(block));
                      });
    } catch (const std::bad_alloc &) {
        writer.reset();
        fail(GIF_Failure::allocation, ENOMEM);
        return false;
    }
    opened = true;
    return true;
}

bool
PY_ClipWriter::add(std::vector<uint8_t> &&frame)
{
    if (!writer) {
        fail(GIF_Failure::refusedArgument, EBADF);
        return false;
    }
    bool queued = false;
    try {
        auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(frame));
        queued = frames.append(bytes) &&
                 encoder.add(std::move(bytes), canvasWidth, canvasHeight);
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

bool
PY_ClipWriter::close()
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
            fail(writer->lastFailure(),
                 writer->writeError() != 0 ? writer->writeError() : errno);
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

void
PY_ClipWriter::discard()
{
    encoder.stop();
    opened = false;
    writer.reset();
    frames.clear();
    held = std::vector<uint8_t>();
    holding = false;
}

bool
PY_ClipWriter::take(std::vector<uint8_t> &&block)
{
    errno = 0;
    if (!writeHeld(false)) {
        // Read by the caller once the encoder's thread has ended.
        fail(writer->lastFailure(),
             writer->writeError() != 0 ? writer->writeError() : errno);
        return false;
    }
    held = std::move(block);
    holding = true;
    return true;
}

bool
PY_ClipWriter::writeHeld(bool last)
{
    if (!holding)
        return true;
    if (!ROP_ZembraBackgroundEncoder::writeBlock(*writer, held,
                                                 delayOf(blocksWritten, last)))
        return false;
    holding = false;
    ++blocksWritten;
    return true;
}

void
PY_ClipWriter::fail(GIF_Failure why, int number)
{
    failed = why;
    error = number != 0 ? number : EIO;
}

int32_t
PY_ClipWriter::delayOf(size_t frame, bool last) const
{
    if (coding.playback == ROP_ZembraPlayback::none)
        return 0;
    // The node rounds each frame's time to hundredths from the first
    // frame's, so the delays of a frame and the one after it come from the
    // first frame's time and theirs; the last frame's from the two before.
    const double first = 0.0;
    if (last && frame == 0)
        return ROP_ZembraPlayback::smallestDelay;
    const size_t from = last ? frame - 1 : frame;
    const double at = double(from) / coding.fps;
    const double next = double(from + 1) / coding.fps;
    return ROP_ZembraPlayback::sceneRateDelays({first, at, next})[last ? 2 : 1];
}
