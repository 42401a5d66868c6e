#include "private/ChannelMonitor.h"

#include "private/EngineError.h"

#include <OstrelLAN/OstrelException.h>

#include <cerrno>

namespace KelmOstrel {
namespace {

[[noreturn]] void raiseThreadLibraryFailure(int errorNumber, const char* message, const char* sourceFile,
                                           int sourceLine)
{
    OstrelException error = engineError<OstrelException>(UNKNOWN_ERROR, sourceFile, sourceLine);
    error.protocolErrorCode = errorNumber;
    error.message = message;
    throw error;
}

} // namespace

ChannelMonitor::ChannelMonitor()
    : quit(false), condition(nullptr), mutex(nullptr), holder(0), signalPending(false), signalsCounted(0),
      signalsPublished(0), watchesWorthwhile(EngineSpin::Worthwhile()), watchesToSkip(0),
      missedWatchesInARow(0)
{
    if (kelm_pthread_cond_init(&condition, nullptr) < 0)
        raiseThreadLibraryFailure(errno, "Failed on pthread_cond_init. protocolErrorCode is errno.", __FILE__,
                                  __LINE__);
    if (kelm_pthread_mutex_init(&mutex, nullptr) < 0) {
        const int errorNumber = errno;
        kelm_pthread_cond_destroy(&condition);
        raiseThreadLibraryFailure(errorNumber, "Failed on pthread_mutex_init. protocolErrorCode is errno.",
                                  __FILE__, __LINE__);
    }
}

ChannelMonitor::~ChannelMonitor()
{
    kelm_pthread_mutex_destroy(&mutex);
    kelm_pthread_cond_destroy(&condition);
}

void ChannelMonitor::Lock()
{
    kelm_pthread_mutex_lock(&mutex);
    holder = kelm_pthread_self();
}

void ChannelMonitor::Unlock()
{
    publishSignal();
    holder = 0;
    kelm_pthread_mutex_unlock(&mutex);
}

void ChannelMonitor::Wait()
{
    publishSignal();
    const std::uint32_t seen = signalsCounted;
    if (watchesToSkip > 0) {
        --watchesToSkip;
    } else if (watchesWorthwhile) {
        holder = 0;
        kelm_pthread_mutex_unlock(&mutex);
        bool signalled = false;
        for (EngineSpin spin; spin.KeepSpinning();) {
            if (signalsPublished.load() != seen) {
                signalled = true;
                break;
            }
        }
        kelm_pthread_mutex_lock(&mutex);
        noteWatch(signalled);
        // Signals are published only with the lock held, so one given after the watch ended
        // is seen here; one given after this look reaches the thread asleep on the condition.
        if (signalsCounted != seen) {
            holder = kelm_pthread_self();
            return;
        }
    }
    holder = 0;
    const int result = kelm_pthread_cond_wait(&condition, &mutex);
    if (result != 0) {
        OstrelException error = engineError<OstrelException>(UNKNOWN_ERROR, __FILE__, __LINE__);
        error.systemMessage = "pthread_cond_wait() failed!";
        throw error;
    }
    holder = kelm_pthread_self();
}

void ChannelMonitor::Signal()
{
    signalPending = true;
    kelm_pthread_cond_broadcast(&condition);
}

void ChannelMonitor::noteWatch(bool signalled)
{
    // A watch that sees nothing now and then (a request that took longer) costs little; when
    // they keep seeing nothing (long requests, or a processor shared with the thread that
    // would answer), the following waits sleep at once, more of them after each such watch,
    // until one sees a signal.
    if (signalled) {
        missedWatchesInARow = 0;
        return;
    }
    if (missedWatchesInARow < kMissesBeforeSkipping + kDoublingsOfSkips)
        ++missedWatchesInARow;
    if (missedWatchesInARow >= kMissesBeforeSkipping)
        watchesToSkip = (2u << (missedWatchesInARow - kMissesBeforeSkipping)) - 1;
}

void ChannelMonitor::publishSignal()
{
    if (!signalPending)
        return;
    signalPending = false;
    signalsPublished.store(++signalsCounted);
}

void ChannelMonitor::AssertHeld() const
{
    if (!IsHeldByCaller())
        throw engineError<OstrelException>(BUSY, __FILE__, __LINE__);
}

bool ChannelMonitor::IsHeldByCaller() const
{
    return holder.load() == kelm_pthread_self();
}

} // namespace KelmOstrel
