#pragma once

#include <condition_variable>
#include <mutex>

// What the thread that drives a run of frames waits on: the frames of the run
// finishing on the pool, and wake-ups from other threads. It belongs to the
// run's owner and outlives the run, so that a wake-up is never lost or sent
// to a run that is gone.
struct GIF_RunSignal {
    std::mutex lock;
    std::condition_variable changed;
    // Set by a wake-up, cleared by the wait that sees it.
    bool woken = false;

    void wake()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            woken = true;
        }
        changed.notify_all();
    }
};
