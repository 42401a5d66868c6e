#include "ThreadIdentity.h"
#include "ThreadRegistry.h"

#include <cerrno>
#include <mutex>
#include <new>

#include <pthread.h>

// The registry maps our ids to native handles until the thread is detached or joined.

namespace {

typedef KelmThreadIdentity::ThreadRegistry<pthread_t> ThreadRegistry;

struct StartBlock {
    kelm_pthread_start_routine entry;
    void* argument;
    kelm_pthread_t id;
};

extern "C" void* threadTrampoline(void* opaque)
{
    const StartBlock start = *static_cast<StartBlock*>(opaque);
    delete static_cast<StartBlock*>(opaque);
    KelmThreadIdentity::adoptThreadId(start.id);
    return start.entry(start.argument);
}

} // namespace

extern "C" {

int kelm_pthread_create(kelm_pthread_t* thread, const kelm_pthread_attr_t* attributes,
                        kelm_pthread_start_routine entry, void* argument)
{
    if (!thread || attributes || !entry) {
        errno = EINVAL;
        return -1;
    }
    StartBlock* start = new (std::nothrow) StartBlock{entry, argument, KelmThreadIdentity::nextThreadId()};
    if (!start) {
        errno = ENOMEM;
        return -1;
    }

    // The id is stored before the thread starts, so the new thread may read it at once.
    const kelm_pthread_t previous = *thread;
    *thread = start->id;

    // Held across the start, so that the new thread cannot detach itself before it is known.
    ThreadRegistry& threads = ThreadRegistry::instance();
    std::lock_guard<std::mutex> lock(threads.mutex);
    pthread_t native;
    const int result = pthread_create(&native, nullptr, threadTrampoline, start);
    if (result != 0) {
        delete start;
        *thread = previous;
        errno = result;
        return -1;
    }
    threads.threads.emplace(*thread, native);
    return 0;
}

int kelm_pthread_detach(kelm_pthread_t thread)
{
    pthread_t native;
    if (!ThreadRegistry::instance().take(thread, native))
        return ESRCH;
    return pthread_detach(native);
}

int kelm_pthread_join(kelm_pthread_t thread, void** result)
{
    if (thread == kelm_pthread_self())
        return EDEADLK;
    pthread_t native;
    if (!ThreadRegistry::instance().take(thread, native))
        return ESRCH;
    return pthread_join(native, result);
}

} // extern "C"
