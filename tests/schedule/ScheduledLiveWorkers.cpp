#include "ScheduledLiveWorkers.h"

#include "ControlledScheduler.h"
#include "private/LiveWorkers.h"

#include <Kelm/Thread.h>

// The module's count of live workers, as the module keeps it, but on the thread layer: the
// module's own LiveWorkers waits on a std::condition_variable, which the scheduler cannot see.
// The unload's time limit is left out: a worker that never ends shows as a deadlock instead.

namespace OstrelSchedule {

namespace {

struct WorkerCount {
    bool made = false;
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t allEnded = nullptr;
    int running = 0;
};

WorkerCount workerCount;

WorkerCount& madeCount()
{
    if (!workerCount.made) {
        kelm_pthread_mutex_init(&workerCount.mutex, nullptr);
        kelm_pthread_cond_init(&workerCount.allEnded, nullptr);
        workerCount.made = true;
    }
    return workerCount;
}

// Marks the calls as the module's bookkeeping, allowed after the worker freed its engine.
class InLiveWorkers {
public:
    InLiveWorkers() { currentExecution().setInLiveWorkers(true); }
    ~InLiveWorkers() { currentExecution().setInLiveWorkers(false); }
    InLiveWorkers(const InLiveWorkers&) = delete;
    InLiveWorkers& operator=(const InLiveWorkers&) = delete;
};

} // namespace

void resetLiveWorkers() { workerCount = WorkerCount(); }

int liveWorkerCount() { return workerCount.running; }

} // namespace OstrelSchedule

namespace KelmOstrel {

using OstrelSchedule::InLiveWorkers;
using OstrelSchedule::madeCount;

void LiveWorkers::Started()
{
    InLiveWorkers inside;
    auto& count = madeCount();
    kelm_pthread_mutex_lock(&count.mutex);
    ++count.running;
    kelm_pthread_mutex_unlock(&count.mutex);
}

void LiveWorkers::Ended()
{
    InLiveWorkers inside;
    auto& count = madeCount();
    kelm_pthread_mutex_lock(&count.mutex);
    if (--count.running == 0)
        kelm_pthread_cond_broadcast(&count.allEnded);
    kelm_pthread_mutex_unlock(&count.mutex);
}

bool LiveWorkers::WaitUntilNone(std::chrono::milliseconds)
{
    InLiveWorkers inside;
    auto& count = madeCount();
    kelm_pthread_mutex_lock(&count.mutex);
    while (count.running != 0)
        kelm_pthread_cond_wait(&count.allEnded, &count.mutex);
    kelm_pthread_mutex_unlock(&count.mutex);
    return true;
}

} // namespace KelmOstrel
