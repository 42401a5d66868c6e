#ifndef OSTREL_HOST_BRIEFWATCH_H
#define OSTREL_HOST_BRIEFWATCH_H

#include <chrono>

namespace OstrelClient {

// About as long as a sleeping thread takes to be woken, and as the channel's own waiters
// watch before they sleep.
constexpr std::chrono::microseconds kBriefWatch{100};

// Whether watching is worth anything: on one processor the watcher would only keep the
// thread it waits for from running. One that this process may use, whatever the machine has.
bool briefWatchIsWorthwhile();

// Looks at `ready` for a brief moment and says whether it came true meanwhile; false at
// once where watching is not worthwhile. A waiter that then sleeps spares the other
// thread the cost of waking it whenever the answer comes quickly.
template <typename Ready>
bool watchBriefly(Ready&& ready)
{
    if (!briefWatchIsWorthwhile())
        return false;
    const auto until = std::chrono::steady_clock::now() + kBriefWatch;
    do {
        // The clock costs more than a look at the watched value, so it is read now and then.
        for (int look = 0; look < 64; ++look)
            if (ready())
                return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

} // namespace OstrelClient

#endif
