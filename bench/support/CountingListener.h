#ifndef OSTREL_BENCH_COUNTINGLISTENER_H
#define OSTREL_BENCH_COUNTINGLISTENER_H

#include <OstrelLAN/NetChannelListener.h>

#include <atomic>
#include <cstdint>

namespace OstrelBench {

// The cheapest listener a host could have: it counts the notifications of each kind.
class CountingListener : public KelmOstrel::NetChannelListener {
public:
    void Notify(KelmOstrel::NetChannel*, int event) override
    {
        if (event == KelmOstrel::ChannelEventProgress)
            progress.fetch_add(1, std::memory_order_relaxed);
        else
            other.fetch_add(1, std::memory_order_relaxed);
    }

    std::uint64_t progressCount() const { return progress.load(); }

private:
    std::atomic<std::uint64_t> progress{0};
    std::atomic<std::uint64_t> other{0};
};

} // namespace OstrelBench

#endif
