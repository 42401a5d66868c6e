#ifndef OSTREL_TESTS_STRESS_REQUESTREGISTRY_H
#define OSTREL_TESTS_STRESS_REQUESTREGISTRY_H

#include "StressRequest.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OstrelTest {

// Every request of the run, from its planning until it is verified, which happens as the
// run goes, so that files and records do not pile up. The listeners of accepted requests
// stay to the end, because a faulty channel might still notify them; a refused request's
// listener was never kept by any channel.
class RequestRegistry {
public:
    void add(const std::shared_ptr<StressRequest>& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        live.push_back(request);
    }

    void verifySettled()
    {
        std::vector<std::shared_ptr<StressRequest>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto firstUnsettled = std::stable_partition(
                live.begin(), live.end(), [](const std::shared_ptr<StressRequest>& r) { return r->settled(); });
            ready.assign(live.begin(), firstUnsettled);
            live.erase(live.begin(), firstUnsettled);
        }
        for (const std::shared_ptr<StressRequest>& request : ready)
            request->verify();
        std::lock_guard<std::mutex> lock(mutex);
        verifiedCount += ready.size();
        for (const std::shared_ptr<StressRequest>& request : ready)
            if (request->wasAccepted())
                acceptedListeners.push_back(request->channelListener());
    }

    // Waits until every request has settled; false when the deadline passed first.
    bool waitAllSettled(std::chrono::steady_clock::time_point deadline)
    {
        std::vector<std::shared_ptr<StressRequest>> pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = live;
        }
        for (const std::shared_ptr<StressRequest>& request : pending)
            if (!request->waitSettled(deadline))
                return false;
        return true;
    }

    std::string unsettledReport(std::size_t most)
    {
        std::vector<std::shared_ptr<StressRequest>> pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = live;
        }
        std::string text;
        std::size_t shown = 0;
        for (const std::shared_ptr<StressRequest>& request : pending) {
            if (request->settled())
                continue;
            if (shown++ == most) {
                text += "  ...\n";
                break;
            }
            text += "  " + request->describe() + "\n";
        }
        return text;
    }

    std::size_t total()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return live.size() + verifiedCount;
    }

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<StressRequest>> live;
    std::vector<std::shared_ptr<RequestListener>> acceptedListeners;
    std::size_t verifiedCount = 0;
};

} // namespace OstrelTest

#endif
