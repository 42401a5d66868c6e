#ifndef OSTREL_TESTS_RECORDINGLISTENER_H
#define OSTREL_TESTS_RECORDINGLISTENER_H

#include <OstrelLAN/NetChannel.h>
#include "support/Latch.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace OstrelTest {

// Records every notification with the progress figures read inside it, and lets a
// test wait, bounded, for a request's final event. An optional hook runs inside Notify.
class RecordingListener : public KelmOstrel::NetChannelListener {
public:
    struct Event {
        int event;
        double done;
        double total;
    };

    std::function<void(KelmOstrel::NetChannel*, int)> onNotify;

    void Notify(KelmOstrel::NetChannel* channel, int event) override
    {
        double done = 0.0, total = 0.0;
        if (channel && event == KelmOstrel::ChannelEventProgress)
            channel->GetProgress(done, total);
        if (onNotify)
            onNotify(channel, event);
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(Event{event, done, total});
        if (event == KelmOstrel::ChannelEventSucceeded || event == KelmOstrel::ChannelEventFailed)
            ++finals;
        condition.notify_all();
    }

    // Waits until `count` final events have arrived; false on timeout.
    bool waitForFinal(int count = 1, std::chrono::milliseconds timeout = kTestTimeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, timeout, [&] { return finals >= count; });
    }

    std::vector<Event> recorded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::vector<int> eventKinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> kinds;
        for (const Event& e : events)
            kinds.push_back(e.event);
        return kinds;
    }
    // (done, total) of every progress notification, in order.
    std::vector<std::pair<double, double>> progress()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<double, double>> figures;
        for (const Event& e : events)
            if (e.event == KelmOstrel::ChannelEventProgress)
                figures.emplace_back(e.done, e.total);
        return figures;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<Event> events;
    int finals = 0;
};

} // namespace OstrelTest

#endif
