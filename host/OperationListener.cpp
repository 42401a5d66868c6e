#include "host/OperationListener.h"

#include <Kelm/Processors.h>

namespace OstrelClient {

namespace {

// About as long as a sleeping thread takes to be woken, and as the channel's own waiters
// watch before they sleep.
constexpr std::chrono::microseconds kWatch{100};

// On one processor the watch would only keep the worker from answering: one that this
// process may use, whatever the machine has.
bool watchingIsWorthwhile()
{
    static const bool worthwhile = Kelm::processorsAvailable() > 1;
    return worthwhile;
}

} // namespace

void OperationListener::Notify(KelmOstrel::NetChannel*, int event)
{
    if (event == KelmOstrel::ChannelEventProgress) {
        progressCount.fetch_add(1);
    } else if (event == KelmOstrel::ChannelEventSucceeded || event == KelmOstrel::ChannelEventFailed) {
        // Signalled with the mutex held, so the main thread cannot see the end and move on
        // while this call still touches the listener.
        std::lock_guard<std::mutex> lock(mutex);
        outcome.store(event == KelmOstrel::ChannelEventSucceeded ? Outcome::Succeeded : Outcome::Failed);
        endedCondition.notify_all();
    }
}

void OperationListener::reset()
{
    progressCount.store(0);
    std::lock_guard<std::mutex> lock(mutex);
    outcome.store(Outcome::Running);
    watched = false;
}

bool OperationListener::waitForEnd(std::chrono::milliseconds timeout)
{
    if (!watched && watchingIsWorthwhile()) {
        watched = true;
        const auto until = std::chrono::steady_clock::now() + kWatch;
        do {
            for (int look = 0; look < 64; ++look)
                if (outcome.load() != Outcome::Running) {
                    // Past the end of Notify, which still holds the mutex when the end shows.
                    std::lock_guard<std::mutex> lock(mutex);
                    return true;
                }
        } while (std::chrono::steady_clock::now() < until);
    }
    std::unique_lock<std::mutex> lock(mutex);
    return endedCondition.wait_for(lock, timeout, [this] { return outcome.load() != Outcome::Running; });
}

} // namespace OstrelClient
