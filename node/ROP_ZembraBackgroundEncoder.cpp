#include "ROP_ZembraBackgroundEncoder.h"

#include <GIF_FrameEncoder.h>
#include <GIF_Limits.h>
#include <GIF_StreamWriter.h>

#include <algorithm>
#include <new>
#include <utility>

ROP_ZembraBackgroundEncoder::ROP_ZembraBackgroundEncoder() = default;

ROP_ZembraBackgroundEncoder::~ROP_ZembraBackgroundEncoder() { stop(); }

void ROP_ZembraBackgroundEncoder::signal(bool &flag)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        flag = true;
    }
    room.notify_all();
    if (encoder)
        encoder->wake();
}

void ROP_ZembraBackgroundEncoder::stop()
{
    signal(cancelled);
    if (thread.joinable())
        thread.join();
    begun = false;
    source = nullptr;
    queued.clear();
    queued.shrink_to_fit();
    queuedBytes = 0;
    queuedCount = 0;
    inFlight.clear();
    inFlight.shrink_to_fit();
    blocks.clear();
    blockSink = nullptr;
}

void ROP_ZembraBackgroundEncoder::begin(const ROP_ZembraFrameStore &frames,
                                        const GIF_CodingOptions &settings, int32 threads,
                                        std::size_t inFlightMemory,
                                        std::function<void(std::size_t)> encoded,
                                        std::function<bool(std::vector<uint8> &&)> sink)
{
    stop();
    source = &frames;
    // A quarter of the frames' budget each for the blocks and for the frames
    // waiting: both are full well before the frames are, so that memory
    // stops growing with the render as soon as the frames' budget is.
    waitingBudget = frames.memoryBudget() / 4;
    // A store that keeps no frames leaves their share to the blocks, which
    // are then the only copy of the render's work.
    blocks.setMemoryBudget(frames.keepingBytes() ? frames.memoryBudget() / 4
                                                 : frames.memoryBudget() - waitingBudget);
    if (!encoder)
        encoder = std::make_unique<GIF_FrameEncoder>();
    canvasWidth = 0;
    canvasHeight = 0;
    coding = settings;
    threadCount = threads;
    inFlightBudget = inFlightMemory;
    inFlightAllowed = 0;
    framesHeldAtMost = 0;
    bytesWaitingAtMost = 0;
    failedBecause = GIF_Failure::none;
    progress = std::move(encoded);
    blockSink = std::move(sink);
    blocksMade = 0;
    begun = true;
    finishing = false;
    cancelled = false;
    failed = false;
}

bool ROP_ZembraBackgroundEncoder::add(std::shared_ptr<const std::vector<uint8>> frame,
                                      int32 frameWidth, int32 frameHeight)
{
    {
        std::unique_lock<std::mutex> hold(lock);
        if (!begun)
            return false;
        const std::size_t size = frame ? frame->size() : 0;
        // Beyond the budget the frame is read back from the node's store
        // when its turn comes, or, where the store has no copy, waits for
        // room; a frame alone in the queue always has room.
        if (size > 0 && !source->keepingBytes())
            room.wait(hold, [&] {
                return queued.empty() || queuedBytes + size <= waitingBudget || finishing ||
                       cancelled || failed;
            });
        if (finishing || cancelled || failed) {
            if (!failed)
                failedBecause = GIF_Failure::refusedArgument;
            failed = true;
            return false;
        }
        if (queuedCount == 0) {
            canvasWidth = frameWidth;
            canvasHeight = frameHeight;
        }
        if (frame && queuedBytes + size > waitingBudget && source->keepingBytes())
            frame.reset();
        try {
            const std::size_t held = frame ? size : 0;
            queued.push_back({queuedCount, std::move(frame)});
            queuedBytes += held;
            bytesWaitingAtMost = std::max(bytesWaitingAtMost, queuedBytes);
            ++queuedCount;
            sourceRevision = source->revision();
            if (!thread.joinable())
                thread = std::thread([this] { work(); });
        } catch (...) {
            // Without room for the frame or a thread to encode it, render end
            // encodes the frames itself.
            failedBecause = GIF_Failure::allocation;
            failed = true;
            return false;
        }
    }
    encoder->wake();
    return true;
}

void ROP_ZembraBackgroundEncoder::cancel() { signal(cancelled); }

bool ROP_ZembraBackgroundEncoder::finish()
{
    signal(finishing);
    if (thread.joinable())
        thread.join();
    return begun && !cancelled && !failed && blocksMade == queuedCount;
}

bool ROP_ZembraBackgroundEncoder::matches(const ROP_ZembraFrameStore &frames, int32 frameWidth,
                                          int32 frameHeight,
                                          const GIF_CodingOptions &settings) const
{
    if (&frames != source || frames.count() != blocks.count() || !settings.codesAs(coding))
        return false;
    if (!frames.empty() && (frameWidth != canvasWidth || frameHeight != canvasHeight))
        return false;
    return frames.revision() == sourceRevision;
}

int32 ROP_ZembraBackgroundEncoder::framesInFlightFor(std::size_t memory, int32 width, int32 height)
{
    if (memory == 0)
        return 0;
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4;
    const std::size_t each = frameBytes + GIF_FrameEncoder::frameMemory(width, height);
    const std::size_t fit = memory > frameBytes ? (memory - frameBytes) / each : 0;
    return int32(std::clamp<std::size_t>(fit, 1, std::size_t(GIF_maxThreads) + 1));
}

bool ROP_ZembraBackgroundEncoder::writeBlock(GIF_StreamWriter &writer,
                                             const std::vector<uint8> &block, int32 delay)
{
    // The blocks were made with a delay of 0, the delays being known only
    // once the next frame came.
    return delay == 0 ? writer.addFrameBlock(block.data(), block.size())
                      : writer.addFrameBlock(block.data(), block.size(), delay);
}

bool ROP_ZembraBackgroundEncoder::writeStoredBlock(GIF_StreamWriter &writer, std::size_t k,
                                                   int32 delay, std::vector<uint8> &scratch) const
{
    return blocks.read(k, scratch) && writeBlock(writer, scratch, delay);
}

bool ROP_ZembraBackgroundEncoder::readBack(Queued &frame) const
{
    // The store may still hold the frame in memory, which saves a copy; null means it lies in the
    // file and has to be read.
    frame.bytes = source->share(frame.index);
    if (frame.bytes)
        return true;
    try {
        auto bytes = std::make_shared<std::vector<uint8>>();
        if (!source->read(frame.index, *bytes))
            return false;
        frame.bytes = std::move(bytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool ROP_ZembraBackgroundEncoder::collect(GIF_Failure &why)
{
    for (std::vector<uint8> &block : encoder->takeBlocks()) {
        if (blockSink ? !blockSink(std::move(block)) : !blocks.append(block.data(), block.size())) {
            why = blockSink ? GIF_Failure::write : GIF_Failure::allocation;
            return false;
        }
        inFlight.pop_front();
        ++blocksMade;
        if (progress)
            progress(blocksMade);
    }
    return true;
}

void ROP_ZembraBackgroundEncoder::work()
{
    encoder->setThreadCount(threadCount);
    bool opened = false;
    bool done = false;
    while (!done) {
        Queued next;
        bool taken = false;
        bool ending = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (cancelled || failed)
                break;
            if (!queued.empty()) {
                next = std::move(queued.front());
                queued.pop_front();
                queuedBytes -= next.bytes ? next.bytes->size() : 0;
                taken = true;
            } else {
                ending = finishing;
            }
        }
        if (taken)
            room.notify_all();
        bool going = true;
        // Memory, unless the encoder says otherwise.
        GIF_Failure why = GIF_Failure::allocation;
        if (taken) {
            if (!next.bytes)
                going = readBack(next);
            if (going && !opened) {
                encoder->setFramesInFlight(
                    framesInFlightFor(inFlightBudget, canvasWidth, canvasHeight));
                opened = going = encoder->open(canvasWidth, canvasHeight, coding);
                inFlightAllowed = encoder->framesInFlight();
                if (!going)
                    why = encoder->lastFailure();
            }
            if (going) {
                // The encoder borrows the bytes until the frame's block is
                // made.
                inFlight.push_back(std::move(next));
                framesHeldAtMost = std::max(framesHeldAtMost, inFlight.size());
                going = encoder->add(inFlight.back().bytes->data());
                if (!going)
                    why = encoder->lastFailure();
            }
        } else if (ending) {
            going = encoder->finish();
            done = true;
        } else {
            // Until the next frame comes, or the oldest in flight is done.
            going = encoder->wait();
        }
        if (!taken && !going)
            why = encoder->lastFailure();
        GIF_Failure refused = GIF_Failure::none;
        const bool collected = collect(refused);
        if (going && !collected)
            why = refused;
        going = collected && going;
        if (!going) {
            {
                std::lock_guard<std::mutex> hold(lock);
                failedBecause = why == GIF_Failure::none ? GIF_Failure::allocation : why;
                failed = true;
            }
            room.notify_all();
            break;
        }
    }
    // The encoder's buffers and workers go as soon as the work ends, not with
    // the node.
    encoder->close();
    inFlight.clear();
}
