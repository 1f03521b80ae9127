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
    frames.clear();
    frames.setKeepingBytes(false);
    try {
        // No bound on the frames in flight but the threads', as the node's
        // in a host.
        encoder.begin(frames, file, settings.threads, 0, nullptr);
    } catch (const std::bad_alloc &) {
        fail(GIF_Failure::allocation, ENOMEM);
        return false;
    }
    coding = settings;
    canvasWidth = width;
    canvasHeight = height;
    failed = GIF_Failure::none;
    error = 0;
    writer = std::move(created);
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
        closed = writeFile();
    } else {
        const GIF_Failure why = encoder.failure();
        fail(why == GIF_Failure::none ? GIF_Failure::allocation : why, 0);
    }
    opened = false;
    // The blocks go once they are in the file, or with it.
    encoder.stop();
    // A stream writer destroyed with its file open removes what it wrote.
    writer.reset();
    frames.clear();
    return closed;
}

bool
PY_ClipWriter::writeFile()
{
    std::vector<int32_t> delays;
    std::vector<uint8_t> block;
    try {
        // The node's delays for frames captured at n / fps.
        if (coding.playback == ROP_ZembraPlayback::none) {
            delays.assign(frames.count(), 0);
        } else {
            std::vector<fpreal> times(frames.count());
            for (size_t k = 0; k < times.size(); ++k)
                times[k] = fpreal(k) / coding.fps;
            delays = ROP_ZembraPlayback::sceneRateDelays(times);
        }
    } catch (const std::bad_alloc &) {
        fail(GIF_Failure::allocation, ENOMEM);
        return false;
    }
    for (size_t k = 0; k < delays.size(); ++k) {
        errno = 0;
        if (!encoder.writeBlock(*writer, k, delays[k], block)) {
            // A block that cannot be read back failed for want of memory
            // (or of its temporary file); the writer says why it refused one.
            const GIF_Failure why = writer->lastFailure();
            fail(why == GIF_Failure::none ? GIF_Failure::allocation : why,
                 writer->writeError() != 0 ? writer->writeError() : errno);
            return false;
        }
    }
    errno = 0;
    if (!writer->close()) {
        fail(writer->lastFailure(),
             writer->writeError() != 0 ? writer->writeError() : errno);
        return false;
    }
    return true;
}

void
PY_ClipWriter::discard()
{
    encoder.stop();
    opened = false;
    // A stream writer destroyed with its file open removes what it wrote.
    writer.reset();
    frames.clear();
}

void
PY_ClipWriter::fail(GIF_Failure why, int number)
{
    failed = why;
    error = number != 0 ? number : EIO;
}
