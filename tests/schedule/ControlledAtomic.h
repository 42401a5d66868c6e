#ifndef OSTREL_TESTS_SCHEDULE_CONTROLLEDATOMIC_H
#define OSTREL_TESTS_SCHEDULE_CONTROLLEDATOMIC_H

#include <atomic>

// The engine's EngineAtomic in the controlled-schedule build: every load and store is a point
// where the scheduler may switch threads, and every store is recorded for the state checks.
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
        OstrelSchedule::engineAtomicWrite(this, static_cast<long long>(value.load()), static_cast<long long>(next));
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

} // namespace KelmOstrel

#endif
