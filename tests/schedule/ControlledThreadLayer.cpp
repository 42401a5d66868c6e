#include "ControlledAtomic.h"
#include "ControlledScheduler.h"

#include <Kelm/Thread.h>

#include <cerrno>

// The kelm_pthread_* layer of the controlled-schedule build. These definitions are part of the
// test executable itself, so the engine's calls bind to them rather than to the core library's.

using OstrelSchedule::currentExecution;

namespace {

OstrelSchedule::Execution& layerCall(const char* what)
{
    OstrelSchedule::Execution& execution = currentExecution();
    execution.enterModuleCode(what);
    return execution;
}

} // namespace

namespace OstrelSchedule {

void engineAtomicAccess() { layerCall("atomic access").atomicAccess(); }

void engineAtomicWrite(const void* object, long long before, long long after)
{
    currentExecution().recordAtomicWrite(object, before, after);
}

} // namespace OstrelSchedule

extern "C" {

int kelm_pthread_create(kelm_pthread_t* thread, const kelm_pthread_attr_t* attributes,
                        kelm_pthread_start_routine entry, void* argument)
{
    if (attributes) {
        errno = EINVAL;
        return -1;
    }
    return layerCall("create").create(thread, entry, argument);
}

int kelm_pthread_detach(kelm_pthread_t thread) { return layerCall("detach").detach(thread); }

int kelm_pthread_join(kelm_pthread_t thread, void** result) { return layerCall("join").join(thread, result); }

kelm_pthread_t kelm_pthread_self(void) { return layerCall("self").self(); }

int kelm_pthread_mutex_init(kelm_pthread_mutex_t* mutex, const kelm_pthread_mutexattr_t* attributes)
{
    if (attributes) {
        errno = EINVAL;
        return -1;
    }
    return layerCall("mutex init").mutexInit(mutex);
}

int kelm_pthread_mutex_destroy(kelm_pthread_mutex_t* mutex)
{
    return layerCall("mutex destroy").mutexDestroy(mutex);
}

int kelm_pthread_mutex_lock(kelm_pthread_mutex_t* mutex) { return layerCall("mutex lock").mutexLock(mutex); }

int kelm_pthread_mutex_unlock(kelm_pthread_mutex_t* mutex)
{
    return layerCall("mutex unlock").mutexUnlock(mutex);
}

int kelm_pthread_cond_init(kelm_pthread_cond_t* condition, const kelm_pthread_condattr_t* attributes)
{
    if (attributes) {
        errno = EINVAL;
        return -1;
    }
    return layerCall("condition init").condInit(condition);
}

int kelm_pthread_cond_destroy(kelm_pthread_cond_t* condition)
{
    return layerCall("condition destroy").condDestroy(condition);
}

int kelm_pthread_cond_wait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex)
{
    return layerCall("condition wait").condWait(condition, mutex);
}

int kelm_pthread_cond_signal(kelm_pthread_cond_t* condition)
{
    return layerCall("condition signal").condSignal(condition, false);
}

int kelm_pthread_cond_broadcast(kelm_pthread_cond_t* condition)
{
    return layerCall("condition broadcast").condSignal(condition, true);
}

} // extern "C"
