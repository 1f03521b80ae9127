#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class GIF_TaskGroup;

// A fixed set of worker threads taking tasks from one queue in the order
// they were queued. Belongs to one writer: started once, joined by stop()
// or the destructor, so no worker outlives its owner. Nothing it does
// throws: a thread or a queue slot the system refuses only means less runs
// in parallel, never a different result.
class GIF_ThreadPool {
public:
    struct Task {
        void (*run)(void *argument);
        void *argument;
        GIF_TaskGroup *group;
    };

    GIF_ThreadPool() = default;
    ~GIF_ThreadPool();
    GIF_ThreadPool(const GIF_ThreadPool &) = delete;
    GIF_ThreadPool &operator=(const GIF_ThreadPool &) = delete;

    // Starts up to `workers` threads on a pool that runs none; returns how
    // many run.
    int start(int workers);

    // A started pool for a thread count as setThreadCount takes it (0: as
    // many as the process may run at once), at most GIF_maxThreads workers;
    // null when that is one thread, or fewer than two start, and the caller
    // works alone.
    static GIF_ThreadPool *startFor(int32_t threadCount);

    // Runs what is still queued, then joins every worker.
    void stop();

    int workerCount() const { return int(threads.size()); }

    // Queues the task; false, with nothing queued, when there is no worker
    // or no room for it, and the caller runs it itself.
    bool submit(const Task &task);

private:
    friend class GIF_TaskGroup;

    void work();
    // Takes the first queued task and runs it without the lock, which `hold`
    // holds before and after.
    void runFront(std::unique_lock<std::mutex> &hold);
    static void finish(const Task &task);

    std::mutex lock;
    std::condition_variable queued;
    std::deque<Task> tasks;
    std::vector<std::thread> threads;
    bool stopping = false;
};

// Tasks that one caller waits for together. wait() runs queued tasks of the
// pool while any of the group is unfinished, so that a task waiting for the
// tasks it split off never holds a worker that those tasks need.
class GIF_TaskGroup {
public:
    explicit GIF_TaskGroup(GIF_ThreadPool *owner) : pool(owner) {}
    ~GIF_TaskGroup() { wait(); }
    GIF_TaskGroup(const GIF_TaskGroup &) = delete;
    GIF_TaskGroup &operator=(const GIF_TaskGroup &) = delete;

    // Runs task(argument) on the pool, or at once on this thread when the
    // pool takes no task; `argument` must live until wait() returns.
    void run(void (*task)(void *), void *argument);

    // Returns when every task run() handed out has finished.
    void wait();

private:
    friend class GIF_ThreadPool;

    GIF_ThreadPool *const pool;
    std::condition_variable finished;
    int64_t unfinished = 0;
};
