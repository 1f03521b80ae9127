/*
 * Runs queued tasks on a set of worker threads, oldest first, and lets a group wait for its own.
 * Workers and waiting threads take tasks through the same path, which gives up the lock while a
 * task runs; the queue, the stop flag and the groups' counts change only under that lock.
 */
#include "threads/GIF_ThreadPool.h"

#include "GIF_AvailableThreads.h"
#include "GIF_Limits.h"

#include <new>

GIF_ThreadPool::~GIF_ThreadPool() { stop(); }

int GIF_ThreadPool::start(int workers)
{
    for (int i = 0; i < workers; ++i) {
        try {
            threads.emplace_back([this] { work(); });
        } catch (...) {
            // Threads already started are kept, so asking for 8 may give 5.
            break;
        }
    }
    return workerCount();
}

GIF_ThreadPool *GIF_ThreadPool::startFor(int32_t threadCount)
{
    int32_t threads = threadCount;
    if (threads == 0)
        threads = int32_t(GIF_availableThreads());
    if (threads > GIF_maxThreads)
        threads = GIF_maxThreads;
    if (threads < 2)
        return nullptr;
    GIF_ThreadPool *pool = new (std::nothrow) GIF_ThreadPool();
    // One worker is not worth a pool: the caller gets null, and groups without a pool run tasks
    // inline.
    if (pool != nullptr && pool->start(threads) < 2) {
        delete pool;
        pool = nullptr;
    }
    return pool;
}

void GIF_ThreadPool::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    std::lock_guard<std::mutex> hold(lock);
    stopping = false;
}

bool GIF_ThreadPool::submit(const Task &task)
{
    if (threads.empty())
        return false;
    {
        std::lock_guard<std::mutex> hold(lock);
        try {
            tasks.push_back(task);
        } catch (...) {
            return false;
        }
        // Counted under the lock that queued it, so no worker can finish the task before it is
        // counted.
        if (task.group != nullptr)
            ++task.group->unfinished;
    }
    queued.notify_one();
    return true;
}

void GIF_ThreadPool::runFront(std::unique_lock<std::mutex> &hold)
{
    const Task task = tasks.front();
    tasks.pop_front();
    hold.unlock();
    task.run(task.argument);
    hold.lock();
    finish(task);
}

void GIF_ThreadPool::work()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        queued.wait(hold, [this] { return stopping || !tasks.empty(); });
        // Stopping alone does not end a worker: the queue is emptied first, so join waits for
        // queued tasks too.
        if (tasks.empty())
            return;
        runFront(hold);
    }
}

// Called with the lock held. The waiter needs the lock to see the count
// reach 0, so it cannot return, and its group cannot go away, before the
// notification is done.
void GIF_ThreadPool::finish(const Task &task)
{
    if (task.group != nullptr && --task.group->unfinished == 0)
        task.group->finished.notify_all();
}

void GIF_TaskGroup::run(void (*task)(void *), void *argument)
{
    if (pool == nullptr || !pool->submit({task, argument, this}))
        task(argument);
}

void GIF_TaskGroup::wait()
{
    if (pool == nullptr)
        return;
    std::unique_lock<std::mutex> hold(pool->lock);
    while (unfinished > 0) {
        if (pool->tasks.empty()) {
            finished.wait(hold);
            continue;
        }
        // The task may belong to another group; helping lets a task wait on its own group without
        // starving the pool.
        pool->runFront(hold);
    }
}
