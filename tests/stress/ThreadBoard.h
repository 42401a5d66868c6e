#ifndef OSTREL_TESTS_STRESS_THREADBOARD_H
#define OSTREL_TESTS_STRESS_THREADBOARD_H

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace OstrelTest {

// What each host thread is doing right now, for the watchdog's report when one is stuck.
class ThreadBoard {
public:
    explicit ThreadBoard(std::size_t threads) : states(threads, "starting") {}

    void set(std::size_t thread, std::string state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        states[thread] = std::move(state);
    }

    std::string report()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (std::size_t i = 0; i < states.size(); ++i)
            text += "  host thread " + std::to_string(i) + ": " + states[i] + "\n";
        return text;
    }

private:
    std::mutex mutex;
    std::vector<std::string> states;
};

} // namespace OstrelTest

#endif
