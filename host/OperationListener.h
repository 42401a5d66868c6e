#ifndef OSTREL_HOST_OPERATIONLISTENER_H
#define OSTREL_HOST_OPERATIONLISTENER_H

#include <OstrelLAN/NetChannelListener.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace OstrelClient {

// Hears the client's asynchronous requests, one at a time. Notify runs on the channel's
// worker thread while it holds the channel's lock, so it only records: it counts progress
// notifications and marks the end; the main thread reads the figures and draws.
class OperationListener : public KelmOstrel::NetChannelListener {
public:
    void Notify(KelmOstrel::NetChannel* channel, int event) override;

    // Before each request.
    void reset();
    // Whether the request has ended, waiting at most `timeout` for it.
    bool waitForEnd(std::chrono::milliseconds timeout);
    unsigned long progressNotifications() const { return progressCount.load(); }

private:
    std::atomic<unsigned long> progressCount{0};
    std::mutex mutex;
    std::condition_variable endedCondition;
    bool ended = false;
};

} // namespace OstrelClient

#endif
