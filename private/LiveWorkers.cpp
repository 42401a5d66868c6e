/*
 * Keeps one mutex-guarded count of running workers, raised by Started and lowered by Ended, so
 * that WaitUntilNone can sleep until it is zero.
 */
#include "private/LiveWorkers.h"

#include <condition_variable>
#include <mutex>

namespace KelmOstrel {

namespace {

struct WorkerCount {
    std::mutex mutex;
    std::condition_variable allEnded;
    int running = 0;
};

// Never destroyed: workers may end after every static object of the module is gone.
WorkerCount& workerCount()
{
    static WorkerCount* const count = new WorkerCount;
    return *count;
}

} // namespace

void LiveWorkers::Started()
{
    WorkerCount& count = workerCount();
    std::lock_guard<std::mutex> lock(count.mutex);
    ++count.running;
}

void LiveWorkers::Ended()
{
    WorkerCount& count = workerCount();
    std::lock_guard<std::mutex> lock(count.mutex);
    // Going from 2 to 1 wakes nobody; only reaching zero can satisfy a waiter.
    if (--count.running == 0)
        count.allEnded.notify_all();
}

bool LiveWorkers::WaitUntilNone(std::chrono::milliseconds limit)
{
    WorkerCount& count = workerCount();
    std::unique_lock<std::mutex> lock(count.mutex);
    // True at once when the count is already zero; false if workers still run when the limit
    // passes.
    return count.allEnded.wait_for(lock, limit, [&] { return count.running == 0; });
}

} // namespace KelmOstrel
