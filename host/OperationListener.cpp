#include "host/OperationListener.h"

#include "host/BriefWatch.h"

namespace OstrelClient {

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
    if (!watched) {
        watched = true;
        if (watchBriefly([this] { return outcome.load() != Outcome::Running; })) {
            // Past the end of Notify, which still holds the mutex when the end shows.
            std::lock_guard<std::mutex> lock(mutex);
            return true;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    return endedCondition.wait_for(lock, timeout, [this] { return outcome.load() != Outcome::Running; });
}

} // namespace OstrelClient
