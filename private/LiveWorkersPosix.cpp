#include "private/LiveWorkers.h"

#include <pthread.h>

#include <ctime>

namespace KelmOstrel {

namespace {

void lockRecordForFork();
void unlockRecordInParent();
void forgetWorkersInChild();

// Trivially destructible, so that it outlives every static object of a program; the module
// releases it at unload, after the last worker has been joined.
struct WorkerRecord {
    WorkerRecord()
    {
        kelm_pthread_mutex_init(&mutex, nullptr);
        kelm_pthread_cond_init(&allEnded, nullptr);
        // A forked child has none of its parent's workers: waiting for them there, at its
        // unload or its end, would wait for threads that never run. (Unregistered at dlclose.)
        ::pthread_atfork(lockRecordForFork, unlockRecordInParent, forgetWorkersInChild);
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

// Held across the fork, so that the child's copy is consistent and not locked by a thread
// that the child does not have.
void lockRecordForFork()
{
    kelm_pthread_mutex_lock(&workerRecord().mutex);
}

void unlockRecordInParent()
{
    kelm_pthread_mutex_unlock(&workerRecord().mutex);
}

void forgetWorkersInChild()
{
    WorkerRecord& record = workerRecord();
    record.quitting = 0;
    record.lastEnded = 0;
    kelm_pthread_mutex_unlock(&record.mutex);
}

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

namespace {

// Waits until no told worker is running, or until `deadline` when there is one, then joins
// the last worker to end, and so every one that ended before it (each joined the one
// before itself).
void joinEndedWorkers(WorkerRecord& record, const struct timespec* deadline)
{
    kelm_pthread_t last;
    {
        RecordLock lock(record);
        while (record.quitting > 0) {
            const int waited = deadline ? kelm_pthread_cond_timedwait(&record.allEnded, &record.mutex, deadline)
                                        : kelm_pthread_cond_wait(&record.allEnded, &record.mutex);
            if (waited != 0)
                break; // the deadline passed, or the record could not be built
        }
        last = record.lastEnded;
        record.lastEnded = 0;
    }
    if (last != 0)
        kelm_pthread_join(last, nullptr);
}

struct timespec systemTimeAfter(std::chrono::milliseconds limit)
{
    struct timespec deadline {};
    std::timespec_get(&deadline, TIME_UTC);
    deadline.tv_sec += static_cast<std::time_t>(limit.count() / 1000);
    deadline.tv_nsec += static_cast<long>(limit.count() % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

} // namespace

void LiveWorkers::JoinAllAtUnload()
{
    if (onWorkerThread)
        return;
    WorkerRecord& record = workerRecord();
    joinEndedWorkers(record, nullptr);
    kelm_pthread_cond_destroy(&record.allEnded);
    kelm_pthread_mutex_destroy(&record.mutex);
}

void LiveWorkers::JoinEndedAtExit(std::chrono::milliseconds limit)
{
    if (onWorkerThread)
        return;
    const struct timespec deadline = systemTimeAfter(limit);
    // The record stays: a worker still running may yet end and use it.
    joinEndedWorkers(workerRecord(), &deadline);
}

namespace {

// Deleting a channel returns before its worker has delivered the last notification and
// destroyed the processor; no such worker may be left running the module's code or reading
// its error map when the module goes. dlclose runs the module's termination functions first
// and its C++ static destructors from the last of them; at the end of the process the
// static destructors of a loaded module run first. So the termination function joins the
// workers, without a bound, when it comes first (the code is about to be unmapped), and
// the static destructor waits a bounded time when it comes first (the process ends and
// nothing is unmapped). A module linked to the program at its start looks unloaded at its
// end too, and waits without a bound.
bool staticObjectsDestroyed = false;
bool joinedBeforeUnmapping = false;

__attribute__((destructor)) void joinWorkersBeforeUnmapping()
{
    if (staticObjectsDestroyed)
        return;
    LiveWorkers::JoinAllAtUnload();
    joinedBeforeUnmapping = true;
}

class JoinWorkersAtExit {
public:
    ~JoinWorkersAtExit()
    {
        if (!joinedBeforeUnmapping)
            LiveWorkers::JoinEndedAtExit(std::chrono::seconds(10));
        staticObjectsDestroyed = true;
    }
    JoinWorkersAtExit(const JoinWorkersAtExit&) = delete;
    JoinWorkersAtExit& operator=(const JoinWorkersAtExit&) = delete;
};

const JoinWorkersAtExit joinWorkersAtExit{};

} // namespace

} // namespace KelmOstrel
