#ifndef OSTREL_TESTS_STRESS_STRESSSITE_H
#define OSTREL_TESTS_STRESS_STRESSSITE_H

#include "ChannelSlot.h"
#include "support/TempFolder.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OstrelTest {

// Faults found by any thread, reported together by the test at the end.
class FailureLog {
public:
    void add(const std::string& failure)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        if (kept.size() < kKept)
            kept.push_back(failure);
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    std::vector<std::string> first()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return kept;
    }

private:
    static constexpr std::size_t kKept = 40;
    std::mutex mutex;
    std::vector<std::string> kept;
    std::size_t count = 0;
};

// What the run did, for its summary.
struct StressCounts {
    std::atomic<long> accepted{0};
    std::atomic<long> succeeded{0};
    std::atomic<long> aborted{0};
    std::atomic<long> refused{0};
    std::atomic<long> neverHandedOver{0};
    std::atomic<long> channelsReplaced{0};
};

// What every thread of the run shares: the folder the channels work in, its source files
// (never changed during the run), the channels, and the log of faults.
struct StressSite {
    TempFolder folder;
    std::vector<std::string> sourceNames;    // relative to the folder, e.g. "sources/source-0.bin"
    std::vector<std::string> sourceContents;
    std::vector<std::unique_ptr<ChannelSlot>> slots;
    FailureLog failures;
    StressCounts counts;
};

} // namespace OstrelTest

#endif
