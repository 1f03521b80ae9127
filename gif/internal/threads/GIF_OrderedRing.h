#pragma once

#include "threads/GIF_RunSignal.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

// A bounded ring of work handed over in order. One driving thread begins
// entries 0, 1, 2 ... while the ring has room, workers finish them in any
// order, and the driving thread takes them in the order they were begun,
// each once it is finished; an entry's item is used again `capacity`
// entries later. The finished marks are guarded by the lock of the signal,
// on which the driving thread also waits for wake-ups from other threads.
template <typename Item>
class GIF_OrderedRing {
public:
    GIF_OrderedRing(GIF_RunSignal &runSignal, size_t capacity) : signal(runSignal), size(capacity)
    {
    }

    ~GIF_OrderedRing()
    {
        if (entries == nullptr)
            return;
        for (size_t i = 0; i < size; ++i)
            entries[i].~Entry();
        std::free(entries);
    }

    GIF_OrderedRing(const GIF_OrderedRing &) = delete;
    GIF_OrderedRing &operator=(const GIF_OrderedRing &) = delete;

    // The items' memory; false when it cannot be allocated.
    bool allocate()
    {
        entries = static_cast<Entry *>(std::malloc(size * sizeof(Entry)));
        if (entries == nullptr)
            return false;
        for (size_t i = 0; i < size; ++i)
            new (&entries[i]) Entry();
        return true;
    }

    size_t capacity() const { return size; }
    size_t begun() const { return begunCount; }
    size_t taken() const { return takenCount; }

    // The item of entry n, for as long as entry n + capacity is not begun.
    Item &operator[](size_t n) { return entries[n % size].item; }

    // Begins the next entry and returns its number; the caller has made
    // room by taking the entry `capacity` before it.
    size_t begin()
    {
        const size_t n = begunCount++;
        std::lock_guard<std::mutex> hold(signal.lock);
        entries[n % size].finished = false;
        return n;
    }

    // Marks entry n finished, from any thread.
    void finish(size_t n)
    {
        std::lock_guard<std::mutex> hold(signal.lock);
        entries[n % size].finished = true;
        signal.changed.notify_all();
    }

    // Whether the oldest entry not taken is begun and finished.
    bool oldestFinished()
    {
        std::lock_guard<std::mutex> hold(signal.lock);
        return oldestReady();
    }

    // Waits until the oldest entry not taken, which is begun, is finished.
    Item &waitForOldest()
    {
        Entry &oldest = entries[takenCount % size];
        std::unique_lock<std::mutex> hold(signal.lock);
        signal.changed.wait(hold, [&] { return oldest.finished; });
        return oldest.item;
    }

    // Waits until the oldest entry is finished or the signal is woken (a
    // wake-up since the last wait counts). With no entry in flight only a
    // wake-up ends it.
    void waitForOldestOrWake()
    {
        std::unique_lock<std::mutex> hold(signal.lock);
        signal.changed.wait(hold, [&] { return signal.woken || oldestReady(); });
        signal.woken = false;
    }

    // Takes the oldest entry, after waitForOldest.
    void take() { ++takenCount; }

private:
    struct Entry {
        Item item;
        bool finished = false;
    };

    bool oldestReady() const
    {
        return takenCount < begunCount && entries[takenCount % size].finished;
    }

    GIF_RunSignal &signal;
    const size_t size;
    Entry *entries = nullptr;
    // The driving thread's alone.
    size_t begunCount = 0;
    size_t takenCount = 0;
};
