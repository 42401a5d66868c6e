/*
 * Defines the kelm_pthread_* functions and the engine's atomic hooks as thin forwards to the
 * Execution of the calling thread. Thread, mutex and condition calls find it through layerCall,
 * which also announces the module code, and then the matching Execution method does the work and
 * may switch threads. Outside every execution the functions give fixed answers, except the two
 * inits, which use the uncontrolled helpers. An engine atomic write takes two steps:
 * engineAtomicAccess as the switch point, then engineAtomicWrite to record the values.
 */
#include "ControlledAtomic.h"
#include "ControlledScheduler.h"

#include <Kelm/Thread.h>

#include <cerrno>

// The kelm_pthread_* layer of the controlled-schedule build. These definitions are part of the
// test executable itself, so the engine's calls bind to them rather than to the core library's.

using OstrelSchedule::currentExecution;
using OstrelSchedule::Execution;

namespace {

// The execution of the calling thread, told that the module's code makes a layer call; null
// outside every execution (see uncontrolledMutexInit).
Execution* layerCall(const char* what)
{
    // The execution hears of the call before the operation starts, so module code that runs after
    // unloaded() shows up at its next layer call.
    Execution* execution = OstrelSchedule::currentExecutionOrNull();
    if (execution)
        execution->enterModuleCode(what);
    return execution;
}

// The id of the program's own thread outside every execution.
const kelm_pthread_t kOutsideThread = 0xffffffffu;

} // namespace

namespace OstrelSchedule {

void engineAtomicAccess()
{
    if (Execution* execution = layerCall("atomic access")) {
        // Told before atomicAccess, which may let other threads run before it returns.
        execution->enterEngineState();
        execution->atomicAccess();
    }
}

void engineAtomicWrite(const void* object, long long before, long long after)
{
    // No layerCall here: engineAtomicAccess has already announced this access. Writes outside
    // every execution are not recorded.
    if (Execution* execution = OstrelSchedule::currentExecutionOrNull())
        execution->recordAtomicWrite(object, before, after);
}

} // namespace OstrelSchedule

extern "C" {

int kelm_pthread_create(kelm_pthread_t* thread, const kelm_pthread_attr_t* attributes,
                        kelm_pthread_start_routine entry, void* argument)
{
    Execution* execution = layerCall("create");
    // Attributes give EINVAL even outside an execution; otherwise a missing execution gives
    // EAGAIN. Both return -1 with the code in errno, while detach and join return the code itself.
    if (attributes || !execution) {
        errno = attributes ? EINVAL : EAGAIN;
        return -1;
    }
    return execution->create(thread, entry, argument);
}

int kelm_pthread_detach(kelm_pthread_t thread)
{
    Execution* execution = layerCall("detach");
    return execution ? execution->detach(thread) : ESRCH;
}

int kelm_pthread_join(kelm_pthread_t thread, void** result)
{
    Execution* execution = layerCall("join");
    return execution ? execution->join(thread, result) : ESRCH;
}

kelm_pthread_t kelm_pthread_self(void)
{
    Execution* execution = layerCall("self");
    return execution ? execution->self() : kOutsideThread;
}

int kelm_pthread_mutex_init(kelm_pthread_mutex_t* mutex, const kelm_pthread_mutexattr_t* attributes)
{
    // Refused before layerCall, so the execution never hears of such an init.
    if (attributes) {
        errno = EINVAL;
        return -1;
    }
    Execution* execution = layerCall("mutex init");
    return execution ? execution->mutexInit(mutex) : OstrelSchedule::uncontrolledMutexInit(mutex);
}

int kelm_pthread_mutex_destroy(kelm_pthread_mutex_t* mutex)
{
    Execution* execution = layerCall("mutex destroy");
    // Outside an execution there is nothing to release, since the objects behind the handles are
    // never freed.
    return execution ? execution->mutexDestroy(mutex) : 0;
}

int kelm_pthread_mutex_lock(kelm_pthread_mutex_t* mutex)
{
    Execution* execution = layerCall("mutex lock");
    return execution ? execution->mutexLock(mutex) : 0;
}

int kelm_pthread_mutex_unlock(kelm_pthread_mutex_t* mutex)
{
    Execution* execution = layerCall("mutex unlock");
    return execution ? execution->mutexUnlock(mutex) : 0;
}

int kelm_pthread_cond_init(kelm_pthread_cond_t* condition, const kelm_pthread_condattr_t* attributes)
{
    if (attributes) {
        errno = EINVAL;
        return -1;
    }
    Execution* execution = layerCall("condition init");
    return execution ? execution->condInit(condition) : OstrelSchedule::uncontrolledCondInit(condition);
}

int kelm_pthread_cond_destroy(kelm_pthread_cond_t* condition)
{
    Execution* execution = layerCall("condition destroy");
    return execution ? execution->condDestroy(condition) : 0;
}

int kelm_pthread_cond_wait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex)
{
    Execution* execution = layerCall("condition wait");
    // Returning 0 at once looks like a wake-up without a signal, so the caller has to test its
    // condition again.
    return execution ? execution->condWait(condition, mutex) : 0;
}

int kelm_pthread_cond_timedwait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex,
                                const struct timespec* deadline)
{
    if (!deadline)
        return EINVAL;
    Execution* execution = layerCall("condition timed wait");
    // The deadline's value is never read: within an execution the timeout is one of the
    // scheduler's choices, and outside it the wait times out at once.
    return execution ? execution->condWait(condition, mutex, true) : ETIMEDOUT;
}

int kelm_pthread_cond_signal(kelm_pthread_cond_t* condition)
{
    Execution* execution = layerCall("condition signal");
    // `false` wakes a single waiter, and the Chooser picks which; the broadcast below passes
    // `true` for all of them.
    return execution ? execution->condSignal(condition, false) : 0;
}

int kelm_pthread_cond_broadcast(kelm_pthread_cond_t* condition)
{
    Execution* execution = layerCall("condition broadcast");
    return execution ? execution->condSignal(condition, true) : 0;
}

} // extern "C"
