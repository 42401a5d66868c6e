#if !defined(_WIN32)

#include "private/LiveWorkers.h"

#include "contract/ErrorMap.h"

namespace KelmOstrel {

namespace {

// Trivially destructible, so that it outlives every static object of a program; the module
// releases it at unload, after the last worker has been joined.
struct WorkerRecord {
    WorkerRecord()
    {
        kelm_pthread_mutex_init(&mutex, nullptr);
        kelm_pthread_cond_init(&allEnded, nullptr);
    }
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t allEnded = nullptr;
    int quitting = 0;             // told to end, not ended yet
    kelm_pthread_t lastEnded = 0; // ended, not joined yet
};

WorkerRecord& workerRecord()
{
    static WorkerRecord record;
    return record;
}

thread_local bool onWorkerThread = false;

class RecordLock {
public:
    explicit RecordLock(WorkerRecord& record) : record(record) { kelm_pthread_mutex_lock(&record.mutex); }
    ~RecordLock() { kelm_pthread_mutex_unlock(&record.mutex); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    WorkerRecord& record;
};

} // namespace

void LiveWorkers::Started(kelm_pthread_t)
{
    // Kept joinable: the next worker to end or the unload joins it.
}

void LiveWorkers::Entered()
{
    onWorkerThread = true;
}

void LiveWorkers::Quitting()
{
    WorkerRecord& record = workerRecord();
    RecordLock lock(record);
    ++record.quitting;
}

void LiveWorkers::Ended()
{
    WorkerRecord& record = workerRecord();
    kelm_pthread_t previous;
    {
        RecordLock lock(record);
        previous = record.lastEnded;
        record.lastEnded = kelm_pthread_self();
        if (--record.quitting == 0)
            kelm_pthread_cond_broadcast(&record.allEnded);
    }
    // It has only to return: the join is short, and this thread is joined in turn by the
    // next one to end or by the unload.
    if (previous != 0)
        kelm_pthread_join(previous, nullptr);
}

void LiveWorkers::JoinAllAtUnload()
{
    if (onWorkerThread)
        return;
    WorkerRecord& record = workerRecord();
    kelm_pthread_t last;
    {
        RecordLock lock(record);
        while (record.quitting > 0)
            kelm_pthread_cond_wait(&record.allEnded, &record.mutex);
        last = record.lastEnded;
        record.lastEnded = 0;
    }
    // Each ended worker joins the one before it, so joining the last joins them all.
    if (last != 0)
        kelm_pthread_join(last, nullptr);
    kelm_pthread_cond_destroy(&record.allEnded);
    kelm_pthread_mutex_destroy(&record.mutex);
}

namespace {

// Deleting a channel returns before its worker has delivered the last notification and
// destroyed the processor. When the module is unloaded (dlclose, or the end of the process)
// no such worker may be left running the module's code or reading its error map, so the
// unload waits until each has ended and joins it: after the join the thread is out of the
// module. The wait has no bound: a deleted channel's worker held forever by a host's
// listener or stream keeps the unload waiting, since returning would unmap the code that
// the worker returns into. Workers of channels never deleted are not waited for.
class JoinWorkersAtUnload {
public:
    JoinWorkersAtUnload()
    {
        // The map is complete before this object, so it is destroyed after the joins.
        findErrorMapEntry(0);
    }
    ~JoinWorkersAtUnload() { LiveWorkers::JoinAllAtUnload(); }
    JoinWorkersAtUnload(const JoinWorkersAtUnload&) = delete;
    JoinWorkersAtUnload& operator=(const JoinWorkersAtUnload&) = delete;
};

const JoinWorkersAtUnload joinWorkersAtUnload;

} // namespace

} // namespace KelmOstrel

#endif
