#ifndef OSTREL_PRIVATE_WORKERAWARELOCK_H
#define OSTREL_PRIVATE_WORKERAWARELOCK_H

#include "private/ChannelMonitor.h"

#include <Kelm/Thread.h>

namespace KelmOstrel {

// The lock for query operations. On the worker thread the lock is already held (inside a
// listener notification) or must not be taken (during a request's execution, where the
// query is refused with BUSY by AssertHeld); on any other thread it locks for the scope.
class WorkerAwareLock {
public:
    WorkerAwareLock(ChannelMonitor& monitor, kelm_pthread_t workerThread) : locked(false), monitor(&monitor)
    {
        if (kelm_pthread_self() == workerThread) {
            monitor.AssertHeld();
        } else {
            monitor.Lock();
            locked = true;
        }
    }
    ~WorkerAwareLock()
    {
        if (locked)
            monitor->Unlock();
    }
    WorkerAwareLock(const WorkerAwareLock&) = delete;
    WorkerAwareLock& operator=(const WorkerAwareLock&) = delete;

private:
    bool locked;
    ChannelMonitor* monitor;
};

} // namespace KelmOstrel

#endif
