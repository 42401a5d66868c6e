#ifndef OSTREL_PRIVATE_ENGINEATOMIC_H
#define OSTREL_PRIVATE_ENGINEATOMIC_H

// The engine's shared values read without the lock, and the bounded spin of a waiter that
// watches one of them. In the module they are plain atomics and a spin of at most 100
// microseconds; the test build that drives every thread switch itself
// (OSTREL_CONTROLLED_SCHEDULE, Linux only) supplies its own EngineAtomic and EngineSpin, so
// that each access is a point where it may switch threads.
#ifdef OSTREL_CONTROLLED_SCHEDULE
#include "ControlledAtomic.h"
#else
#include <Kelm/Processors.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#endif

namespace KelmOstrel {
template <class T>
using EngineAtomic = std::atomic<T>;

// How long a waiter watches for an answer before it sleeps. Most requests end within a few
// microseconds, sooner than a sleeping thread is woken, so a request that answers within the
// budget costs neither side a sleep or a wake-up; one that takes longer costs at most the
// budget in processor time, and then sleeps as before.
class EngineSpin {
public:
    EngineSpin() : deadline(std::chrono::steady_clock::now() + kBudget) {}

    // A waiter that shares a single processor with the thread it waits for keeps that thread
    // from answering for as long as it spins.
    static bool Worthwhile() { return Kelm::processorsAvailable() > 1; }

    // False once the budget is spent. Each round gives the processor a pause, which spares
    // the other hardware thread of a core and the memory bus while nothing changes.
    bool KeepSpinning()
    {
        pauseProcessor();
        // The clock costs more than a look at the watched value, so it is read now and then.
        return (++rounds % kRoundsPerClockRead) != 0 || std::chrono::steady_clock::now() < deadline;
    }

private:
    static constexpr std::chrono::microseconds kBudget{100};
    static constexpr std::uint32_t kRoundsPerClockRead = 16;

    static void pauseProcessor()
    {
#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
        _mm_pause();
#elif defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    }

    std::chrono::steady_clock::time_point deadline;
    std::uint32_t rounds = 0;
};
} // namespace KelmOstrel
#endif

#endif
