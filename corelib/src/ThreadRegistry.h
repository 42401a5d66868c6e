#ifndef KELM_SRC_THREADREGISTRY_H
#define KELM_SRC_THREADREGISTRY_H

#include <Kelm/Thread.h>

#include <map>
#include <mutex>

namespace KelmThreadIdentity {

// Maps our thread ids to what the system needs to join or detach a thread (`Native`), from
// its start until it is detached or joined.
template <typename Native>
struct ThreadRegistry {
    // Never destroyed: detached threads may still finish while the process exits.
    static ThreadRegistry& instance()
    {
        static ThreadRegistry* registry = new ThreadRegistry;
        return *registry;
    }

    // Removes the thread and gives its native record; false for an id it does not hold.
    bool take(kelm_pthread_t thread, Native& native)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = threads.find(thread);
        if (found == threads.end())
            return false;
        native = found->second;
        threads.erase(found);
        return true;
    }

    std::mutex mutex;
    std::map<kelm_pthread_t, Native> threads; // guarded by mutex
};

} // namespace KelmThreadIdentity

#endif
