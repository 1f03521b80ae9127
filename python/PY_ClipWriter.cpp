#include "PY_ClipWriter.h"

#include <GIF_AvailableThreads.h>
#include <GIF_Limits.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Frames of a batch go to the stream writer's pool at once; beyond this
// many bytes of them a batch gains no speed, only memory.
const size_t batchBytes = size_t(128) << 20;

} // namespace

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
    if (!created->setThreadCount(settings.threads) || !settings.coding.valid()) {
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
    const int32_t largest = GIF_maxThreads;
    const int32_t threads =
        settings.threads > 0
            ? std::min(settings.threads, largest)
            : std::clamp(int32_t(GIF_availableThreads()), 1, largest);
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    batchLength = std::clamp(batchBytes / std::max<size_t>(frameBytes, 1),
                             size_t(2), size_t(threads) + 1);
    heldBack = settings.coding.playback == GIF_CodingOptions::Playback::none ? 0 : 1;
    queueLength = 2 * batchLength + heldBack;
    queued.clear();
    written = 0;
    closing = false;
    stopping = false;
    encodingFailed = false;
    failed = GIF_Failure::none;
    error = 0;
    writer = std::move(created);
    try {
        thread = std::thread(&PY_ClipWriter::encode, this);
    } catch (...) {
        writer.reset();
        throw;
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
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] {
            return encodingFailed || queued.size() < queueLength;
        });
        if (!encodingFailed) {
            queued.push_back(
                std::make_unique<std::vector<uint8_t>>(std::move(frame)));
            changed.notify_all();
            return true;
        }
    }
    discard();
    return false;
}

bool
PY_ClipWriter::close()
{
    if (!writer) {
        fail(GIF_Failure::refusedArgument, EBADF);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    changed.notify_all();
    thread.join();
    opened = false;
    if (encodingFailed) {
        // The frames that never reached the encoder go with the clip.
        queued.clear();
        writer.reset();
        return false;
    }
    errno = 0;
    const bool closed = writer->close();
    if (!closed)
        fail(writer->lastFailure(), errno);
    writer.reset();
    return closed;
}

void
PY_ClipWriter::discard()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    opened = false;
    // A stream writer destroyed with its file open removes what it wrote.
    writer.reset();
    queued.clear();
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

void
PY_ClipWriter::encode()
{
    std::vector<const uint8_t *> frames;
    std::vector<int32_t> delays;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] {
            return stopping || closing || queued.size() > heldBack;
        });
        if (stopping)
            return;
        const size_t ready = closing ? queued.size() : queued.size() - heldBack;
        if (ready == 0)
            return;
        const size_t count = std::min(ready, batchLength);
        frames.clear();
        delays.clear();
        for (size_t k = 0; k < count; ++k) {
            frames.push_back(queued[k]->data());
            delays.push_back(
                delayOf(written + k, closing && k + 1 == queued.size()));
        }
        hold.unlock();
        size_t failedFrame = 0;
        errno = 0;
        const bool added = writer->addFrames(
            frames.data(), delays.data(), count, canvasWidth, canvasHeight,
            clip.coding.depth, clip.coding.dither, failedFrame);
        const int number = errno;
        hold.lock();
        if (!added) {
            fail(writer->lastFailure(), number);
            encodingFailed = true;
            changed.notify_all();
            return;
        }
        queued.erase(queued.begin(), queued.begin() + std::ptrdiff_t(count));
        written += count;
        changed.notify_all();
    }
}
