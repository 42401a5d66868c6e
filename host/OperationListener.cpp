#include "host/OperationListener.h"

namespace OstrelClient {

void OperationListener::Notify(KelmOstrel::NetChannel*, int event)
{
    if (event == KelmOstrel::ChannelEventProgress) {
        progressCount.fetch_add(1);
    } else if (event == KelmOstrel::ChannelEventSucceeded || event == KelmOstrel::ChannelEventFailed) {
        // Signalled with the mutex held, so the main thread cannot see the end and move on
        // while this call still touches the listener.
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        endedCondition.notify_all();
    }
}

void OperationListener::reset()
{
    progressCount.store(0);
    std::lock_guard<std::mutex> lock(mutex);
    ended = false;
}

bool OperationListener::waitForEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return endedCondition.wait_for(lock, timeout, [this] { return ended; });
}

} // namespace OstrelClient
