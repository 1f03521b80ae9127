#include "ZR_ReadAheadSource.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

ZR_ReadAheadSource::ZR_ReadAheadSource(std::unique_ptr<ZR_FrameSource> wrapped, std::string name,
                                       int first, int last, int step, int depth, uint64_t memory)
    : source(std::move(wrapped)), planeName(std::move(name)), firstFrame(first), lastFrame(last),
      frameStep(step), budget(memory), slots(size_t(std::max(depth, 1)))
{
    {
        const std::lock_guard<std::mutex> held(lock);
        readAfter(int64_t(firstFrame) - 1);
    }
    // Room for every reader first: a thread once started must be joined.
    readers.reserve(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        try {
            readers.emplace_back([this] { readFrames(); });
        } catch (const std::system_error &) {
            // Frames no reader takes are read when they are asked for.
            break;
        }
    }
}

ZR_ReadAheadSource::~ZR_ReadAheadSource()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread &reader : readers)
        reader.join();
}

bool ZR_ReadAheadSource::plane(int frame, const std::string &name, ZR_Plane &image,
                               std::string &message) const
{
    using State = Slot::State;
    std::unique_lock<std::mutex> held(lock);
    Slot *ahead = nullptr;
    if (name == planeName)
        for (Slot &slot : slots)
            if (slot.frame == frame && (slot.state == State::Queued || slot.state == State::Done ||
                                        (slot.state == State::Reading && slot.wanted)))
                ahead = &slot;
    // A frame no reader has taken yet is read here rather than waited for.
    if (ahead && ahead->state == State::Queued) {
        ahead->state = State::Free;
        ahead = nullptr;
    }
    if (!ahead) {
        // Until a frame's size is known, nothing more is read beside the one
        // the caller reads now: two frames may not fit.
        if (largestFrame != 0)
            readAfter(frame);
        held.unlock();
        const bool read = source->plane(frame, name, image, message);
        if (read && name == planeName) {
            // What the frame took sets how many fit from here on.
            held.lock();
            largestFrame = std::max(largestFrame, image.readingMemory());
            readAfter(frame);
        }
        return read;
    }

    changed.wait(held, [ahead] { return ahead->state == State::Done; });
    ahead->state = State::Free;
    if (ahead->thrown)
        std::rethrow_exception(std::exchange(ahead->thrown, nullptr));
    if (!ahead->read) {
        message = std::move(ahead->message);
        return false;
    }
    // The caller's earlier plane goes to the slot, to be filled again.
    std::swap(image, ahead->image);
    readAfter(frame);
    return true;
}

size_t ZR_ReadAheadSource::framesAhead() const
{
    // Before any frame is read, the first alone: the caller holds none yet.
    if (largestFrame == 0)
        return 1;
    // The caller's frame is one of those that fit.
    const uint64_t fit = budget / largestFrame;
    return size_t(std::min<uint64_t>(slots.size(), fit > 0 ? fit - 1 : 0));
}

void ZR_ReadAheadSource::readAfter(int64_t asked) const
{
    using State = Slot::State;
    const size_t ahead = framesAhead();
    const int64_t end = std::min<int64_t>(lastFrame, asked + int64_t(ahead) * frameStep);
    const auto wanted = [&](int frame) { return frame > asked && frame <= end; };
    for (Slot &slot : slots) {
        if (slot.state == State::Free || wanted(slot.frame))
            continue;
        if (slot.state == State::Reading)
            slot.wanted = false;
        else
            slot.state = State::Free;
    }
    // A frame no longer wanted that is still being read holds its memory
    // until its read ends.
    size_t busy = size_t(std::count_if(slots.begin(), slots.end(),
                                       [](const Slot &slot) { return slot.state != State::Free; }));
    bool queued = false;
    // The render's first frame after the one asked for.
    const int64_t after = asked < firstFrame
                              ? firstFrame
                              : firstFrame + ((asked - firstFrame) / frameStep + 1) * frameStep;
    for (int64_t next = after; next <= end; next += frameStep) {
        const int frame = int(next);
        const bool known = std::any_of(slots.begin(), slots.end(), [frame](const Slot &slot) {
            return slot.state != State::Free && slot.frame == frame &&
                   !(slot.state == State::Reading && !slot.wanted);
        });
        if (known)
            continue;
        const auto free = std::find_if(slots.begin(), slots.end(),
                                       [](const Slot &slot) { return slot.state == State::Free; });
        if (free == slots.end() || busy >= ahead)
            break;
        free->state = State::Queued;
        free->frame = frame;
        free->wanted = true;
        ++busy;
        queued = true;
    }
    // Free slots keep their planes' storage for later frames only as far as
    // the frames read ahead may take it.
    size_t kept = busy;
    for (Slot &slot : slots)
        if (slot.state == State::Free && slot.image.bytes().capacity() > 0 && kept++ >= ahead)
            slot.image = ZR_Plane();
    if (queued)
        changed.notify_all();
}

void ZR_ReadAheadSource::readFrames()
{
    using State = Slot::State;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        Slot *next = nullptr;
        changed.wait(held, [&] {
            next = nullptr;
            for (Slot &slot : slots)
                if (slot.state == State::Queued && (!next || slot.frame < next->frame))
                    next = &slot;
            return stopping || next;
        });
        if (stopping)
            return;
        next->state = State::Reading;
        const int frame = next->frame;
        held.unlock();
        bool read = false;
        std::string message;
        std::exception_ptr thrown;
        try {
            read = source->plane(frame, planeName, next->image, message);
        } catch (...) {
            thrown = std::current_exception();
        }
        held.lock();
        if (read)
            largestFrame = std::max(largestFrame, next->image.readingMemory());
        if (next->wanted) {
            next->state = State::Done;
            next->read = read;
            next->message = std::move(message);
            next->thrown = std::move(thrown);
        } else
            next->state = State::Free;
        changed.notify_all();
    }
}
