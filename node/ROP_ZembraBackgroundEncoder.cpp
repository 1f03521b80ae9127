#include "ROP_ZembraBackgroundEncoder.h"

#include <GIF_FrameEncoder.h>

#include <utility>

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
    changed.notify_all();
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

void ROP_ZembraBackgroundEncoder::begin(int32 delay, int32 depth, bool diffusion, int32 threads,
                                        std::function<void(std::size_t)> encoded)
{
    stop();
    canvasWidth = 0;
    canvasHeight = 0;
    frameDelay = delay;
    indexDepth = depth;
    withDiffusion = diffusion;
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
    changed.notify_all();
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
                                          bool diffusion) const
{
    if (frames.size() != blocks.size() || diffusion != withDiffusion)
        return false;
    if (!frames.empty() && (frameWidth != canvasWidth || frameHeight != canvasHeight))
        return false;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].data() != queued[k])
            return false;
    return true;
}

void ROP_ZembraBackgroundEncoder::work()
{
    GIF_FrameEncoder encoder;
    encoder.setThreadCount(threadCount);
    bool opened = false;
    for (std::size_t next = 0;; ++next) {
        const uint8 *frame = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] {
                return cancelled || failed || finishing || next < queued.size();
            });
            if (cancelled || failed || next == queued.size())
                break;
            frame = queued[next];
        }
        if (!opened && !encoder.open(canvasWidth, canvasHeight)) {
            std::lock_guard<std::mutex> hold(lock);
            failed = true;
            break;
        }
        opened = true;
        std::vector<uint8> block;
        bool encoded = encoder.encode(frame, frameDelay, indexDepth, withDiffusion, block);
        {
            std::lock_guard<std::mutex> hold(lock);
            try {
                if (encoded)
                    blocks.push_back(std::move(block));
            } catch (...) {
                encoded = false;
            }
            if (!encoded) {
                failed = true;
                break;
            }
        }
        if (progress)
            progress(next + 1);
    }
    // The encoder's buffers go as soon as the work ends, not with the node.
    encoder.close();
}
