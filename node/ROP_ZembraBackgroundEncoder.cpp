#include "ROP_ZembraBackgroundEncoder.h"

#include <GIF_FrameEncoder.h>

#include <utility>

ROP_ZembraBackgroundEncoder::ROP_ZembraBackgroundEncoder() = default;

ROP_ZembraBackgroundEncoder::~ROP_ZembraBackgroundEncoder()
{
    stop();
}

void ROP_ZembraBackgroundEncoder::signal(bool &flag)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        flag = true;
    }
    if (encoder)
        encoder->wake();
}

void ROP_ZembraBackgroundEncoder::stop()
{
    signal(cancelled);
    if (thread.joinable())
        thread.join();
    begun = false;
    queued.clear();
    queued.shrink_to_fit();
    blocks.clear();
    blocks.shrink_to_fit();
}

void ROP_ZembraBackgroundEncoder::begin(const ROP_ZembraGifSettings &settings, int32 threads,
                                        std::function<void(std::size_t)> encoded)
{
    stop();
    if (!encoder)
        encoder = std::make_unique<GIF_FrameEncoder>();
    canvasWidth = 0;
    canvasHeight = 0;
    coding = settings;
    threadCount = threads;
    progress = std::move(encoded);
    begun = true;
    finishing = false;
    cancelled = false;
    failed = false;
}

void ROP_ZembraBackgroundEncoder::add(const uint8 *frame, int32 frameWidth, int32 frameHeight)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!begun)
            return;
        if (finishing || cancelled || failed) {
            failed = true;
            return;
        }
        if (queued.empty()) {
            canvasWidth = frameWidth;
            canvasHeight = frameHeight;
        }
        try {
            queued.push_back(frame);
            if (!thread.joinable())
                thread = std::thread([this] { work(); });
        } catch (...) {
            // Without room for the frame or a thread to encode it, render end
            // encodes the frames itself.
            failed = true;
            return;
        }
    }
    encoder->wake();
}

void ROP_ZembraBackgroundEncoder::cancel()
{
    signal(cancelled);
}

bool ROP_ZembraBackgroundEncoder::finish()
{
    signal(finishing);
    if (thread.joinable())
        thread.join();
    return begun && !cancelled && !failed && blocks.size() == queued.size();
}

bool ROP_ZembraBackgroundEncoder::matches(const std::vector<std::vector<uint8>> &frames,
                                          int32 frameWidth, int32 frameHeight,
                                          const ROP_ZembraGifSettings &settings) const
{
    if (frames.size() != blocks.size() || !settings.codesAs(coding))
        return false;
    if (!frames.empty() && (frameWidth != canvasWidth || frameHeight != canvasHeight))
        return false;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].data() != queued[k])
            return false;
    return true;
}

void ROP_ZembraBackgroundEncoder::report(std::size_t &reported)
{
    while (reported < encoder->blockCount()) {
        ++reported;
        if (progress)
            progress(reported);
    }
}

void ROP_ZembraBackgroundEncoder::work()
{
    encoder->setThreadCount(threadCount);
    encoder->setTolerance(coding.tolerance);
    encoder->setCrop(coding.crop);
    std::size_t next = 0;
    std::size_t reported = 0;
    bool opened = false;
    bool done = false;
    while (!done) {
        const uint8 *frame = nullptr;
        bool ending = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (cancelled || failed)
                break;
            if (next < queued.size())
                frame = queued[next];
            else
                ending = finishing;
        }
        bool going = true;
        if (frame != nullptr) {
            if (!opened)
                opened = going = encoder->open(canvasWidth, canvasHeight, 0, coding.depth,
                                              coding.dither);
            going = going && encoder->add(frame);
            ++next;
        } else if (ending) {
            going = encoder->finish();
            done = true;
        } else {
            // Until the next frame comes, or the oldest in flight is done.
            going = encoder->wait();
        }
        report(reported);
        if (!going) {
            std::lock_guard<std::mutex> hold(lock);
            failed = true;
            break;
        }
    }
    std::vector<std::vector<uint8>> made = encoder->takeBlocks();
    // The encoder's buffers and workers go as soon as the work ends, not with
    // the node.
    encoder->close();
    std::lock_guard<std::mutex> hold(lock);
    blocks = std::move(made);
}
