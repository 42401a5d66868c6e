#ifndef OSTREL_TESTS_LATCH_H
#define OSTREL_TESTS_LATCH_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace OstrelTest {

// How long any test waits for something that should happen at once: long enough never
// to fire on a slow machine, short enough that a stuck test fails instead of hanging.
constexpr std::chrono::seconds kTestTimeout{30};

// A one-shot gate: open() lets every present and future wait() through.
class Latch {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        condition.notify_all();
    }
    // False when the timeout passed first.
    bool wait(std::chrono::milliseconds timeout = kTestTimeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, timeout, [this] { return opened; });
    }
    bool isOpen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool opened = false;
};

} // namespace OstrelTest

#endif
