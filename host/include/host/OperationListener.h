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
    // Whether the request has ended, waiting at most `timeout` for it. Most requests of a
    // walk end within microseconds, sooner than a sleeping thread is woken: the first wait
    // after reset() watches for the end for a moment before it sleeps.
    bool waitForEnd(std::chrono::milliseconds timeout);
    // Whether the request that ended succeeded (ChannelEventSucceeded): it stored no error.
    bool succeeded() const { return outcome.load() == Outcome::Succeeded; }
    unsigned long progressNotifications() const { return progressCount.load(); }

private:
    enum class Outcome { Running, Succeeded, Failed };

    std::atomic<unsigned long> progressCount{0};
    std::atomic<Outcome> outcome{Outcome::Running};
    bool watched = false;
    std::mutex mutex;
    std::condition_variable endedCondition;
};

} // namespace OstrelClient

#endif
