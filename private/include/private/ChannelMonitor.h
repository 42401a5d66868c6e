#ifndef OSTREL_PRIVATE_CHANNELMONITOR_H
#define OSTREL_PRIVATE_CHANNELMONITOR_H

#include "private/EngineAtomic.h"

#include <Kelm/Thread.h>

#include <atomic>
#include <cstdint>

namespace KelmOstrel {

// The engine's one lock and one condition, with a record of the thread that holds the
// lock. The record lets code on the worker thread learn whether the worker already holds
// the lock (inside a listener notification) instead of locking twice.
//
// Most requests end within microseconds, far sooner than a sleeping thread wakes. So a
// waiter first watches, with the lock released and for a bounded while (EngineSpin), for a
// signal to be published, and sleeps on the condition only if none came. A signal is
// published as the lock is released, so that a watcher that sees it finds the lock free.
// Watches that keep seeing nothing make the next waits sleep at once, more of them each
// time, so that long requests or a processor shared with the thread that answers cost
// little spinning.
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
    // Called with the lock held. Wakes every waiter: the worker, a waiting submitter and an
    // aborter share the one condition, and each re-checks its own predicate, so waking one
    // could wake the wrong one.
    void Signal();
    // Returns on the thread that holds the lock; throws OstrelException (BUSY) on any other.
    void AssertHeld() const;
    bool IsHeldByCaller() const;

    // The thread that holds the lock, 0 while nobody does.
    kelm_pthread_t Holder() const { return holder.load(); }

    // The worker is to end. The engine reads and writes it with the lock held.
    bool quit;

private:
    // Called with the lock held, right before it is released.
    void publishSignal();
    // Called with the lock held, after a watch.
    void noteWatch(bool signalled);

    // Two watches in a row that saw nothing make the next wait sleep at once; each more
    // doubles the waits that do, up to 63.
    static constexpr std::uint32_t kMissesBeforeSkipping = 2;
    static constexpr std::uint32_t kDoublingsOfSkips = 5;

    kelm_pthread_cond_t condition;
    kelm_pthread_mutex_t mutex;
    // Written only by the holder; read by any thread without the lock, so atomic.
    std::atomic<kelm_pthread_t> holder;
    // A signal given since the lock was taken, not yet published; read and written with the lock held.
    bool signalPending;
    // Signals published so far: counted with the lock held, and published for the waiters
    // that watch without it.
    std::uint32_t signalsCounted;
    EngineAtomic<std::uint32_t> signalsPublished;
    // Whether more than one processor runs this process: one alone would only spin while the
    // thread that could answer waits for it.
    const bool watchesWorthwhile;
    // Waits that sleep without watching, and the watches in a row that saw nothing; read and
    // written with the lock held.
    std::uint32_t watchesToSkip;
    std::uint32_t missedWatchesInARow;
};

} // namespace KelmOstrel

#endif
