#include "ThreadIdentity.h"

#include <atomic>

namespace {

std::atomic<kelm_pthread_t> lastThreadId{0};

// The id of the calling thread; 0 until create's trampoline or self sets it.
thread_local kelm_pthread_t currentThreadId = 0;

} // namespace

namespace KelmThreadIdentity {

kelm_pthread_t nextThreadId()
{
    kelm_pthread_t id;
    do
        id = ++lastThreadId;
    while (id == 0); // skipped when the counter wraps
    return id;
}

void adoptThreadId(kelm_pthread_t id)
{
    currentThreadId = id;
}

} // namespace KelmThreadIdentity

extern "C" kelm_pthread_t kelm_pthread_self(void)
{
    // Threads that create did not start (the host's own) get their id on first use.
    if (currentThreadId == 0)
        currentThreadId = KelmThreadIdentity::nextThreadId();
    return currentThreadId;
}
