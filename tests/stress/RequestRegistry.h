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

// Every request of the run, from its planning until the end of the run. Settled requests
// are verified as the run goes, so that their files do not pile up; they stay alive to the
// end all the same, because a faulty channel might still notify them.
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
        verified.insert(verified.end(), ready.begin(), ready.end());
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
        return live.size() + verified.size();
    }

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<StressRequest>> live;
    std::vector<std::shared_ptr<StressRequest>> verified;
};

} // namespace OstrelTest

#endif
