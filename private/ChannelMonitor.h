#ifndef OSTREL_PRIVATE_CHANNELMONITOR_H
#define OSTREL_PRIVATE_CHANNELMONITOR_H

#include <Kelm/Thread.h>

#include <atomic>

namespace KelmOstrel {

// The engine's one lock and one condition, with a record of the thread that holds the
// lock. The record lets code on the worker thread learn whether the worker already holds
// the lock (inside a listener notification) instead of locking twice.
class ChannelMonitor {
public:
    // Throws OstrelException (UNKNOWN_ERROR, errno in protocolErrorCode) when the
    // condition or the mutex cannot be made.
    ChannelMonitor();
    ~ChannelMonitor();
    ChannelMonitor(const ChannelMonitor&) = delete;
    ChannelMonitor& operator=(const ChannelMonitor&) = delete;

    void Lock();
    void Unlock();
    // Called with the lock held; callers re-check their own condition after every return.
    // Throws OstrelException (UNKNOWN_ERROR) when the wait fails; the lock is then held.
    void Wait();
    // Wakes every waiter: the worker, a waiting submitter and an aborter share the one
    // condition, and each re-checks its own predicate, so waking one could wake the wrong one.
    void Signal();
    // Returns on the thread that holds the lock; throws OstrelException (BUSY) on any other.
    void AssertHeld() const;
    bool IsHeldByCaller() const;

    // The thread that holds the lock, 0 while nobody does.
    kelm_pthread_t Holder() const { return holder.load(); }

    // The worker is to end. The engine reads and writes it with the lock held.
    bool quit;

private:
    kelm_pthread_cond_t condition;
    kelm_pthread_mutex_t mutex;
    // Written only by the holder; read by any thread without the lock, so atomic.
    std::atomic<kelm_pthread_t> holder;
};

} // namespace KelmOstrel

#endif
