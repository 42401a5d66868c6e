#ifndef OSTREL_TESTS_SCHEDULE_CONTROLLEDATOMIC_H
#define OSTREL_TESTS_SCHEDULE_CONTROLLEDATOMIC_H

#include <atomic>
#include <type_traits>

// The engine's EngineAtomic in the controlled-schedule build: every load and store is a point
// where the scheduler may switch threads, and every store of a state (an enumeration) is
// recorded for the state checks.
namespace OstrelSchedule {
void engineAtomicAccess();
void engineAtomicWrite(const void* object, long long before, long long after);
} // namespace OstrelSchedule

namespace KelmOstrel {

template <class T>
class EngineAtomic {
public:
    EngineAtomic(T initial) : value(initial) {}
    EngineAtomic(const EngineAtomic&) = delete;
    EngineAtomic& operator=(const EngineAtomic&) = delete;

    T load() const
    {
        OstrelSchedule::engineAtomicAccess();
        return value.load();
    }
    void store(T next)
    {
        OstrelSchedule::engineAtomicAccess();
        if (std::is_enum<T>::value)
            OstrelSchedule::engineAtomicWrite(this, static_cast<long long>(value.load()),
                                              static_cast<long long>(next));
        value.store(next);
    }
    operator T() const { return load(); }
    T operator=(T next)
    {
        store(next);
        return next;
    }

private:
    std::atomic<T> value;
};

// The module's waiter watches for a signal for some microseconds with the lock released;
// here it does not watch. What it saw would only decide when it takes the lock again, and
// the explorer already tries every thread's steps between the release and the taking.
class EngineSpin {
public:
    static bool Worthwhile() { return true; }
    bool KeepSpinning() { return false; }
};

} // namespace KelmOstrel

#endif
