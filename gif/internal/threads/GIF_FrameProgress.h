#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// How many pixels of a frame are mapped, for the mapping of the next frame,
// which reads each pixel of this one's output and may run only behind it.
// The store of a count publishes every output byte before it.
//
// A follower that catches up mostly has only a moment to wait, so it first
// yields a few times; then it sleeps until the next count, so that on a
// busy machine it leaves the core to the frame it waits for. Waiter and
// publisher each write their own flag before reading the other's, so one of
// them always sees the other.
class GIF_FrameProgress {
public:
    void reset() { done.store(0); }

    void publish(int64_t pixels)
    {
        done.store(pixels);
        if (sleeping.load()) {
            std::lock_guard<std::mutex> hold(lock);
            changed.notify_all();
        }
    }

    // Waits until pixel `pixel` is mapped and returns the count then done.
    int64_t waitPast(int64_t pixel) const
    {
        const int yields = 64;
        for (int i = 0; i < yields; ++i) {
            const int64_t now = done.load();
            if (now > pixel)
                return now;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> hold(lock);
        sleeping.store(true);
        changed.wait(hold, [&] { return done.load() > pixel; });
        sleeping.store(false);
        return done.load();
    }

private:
    std::atomic<int64_t> done{0};
    mutable std::atomic<bool> sleeping{false};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
};
