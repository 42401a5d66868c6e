#ifndef KELM_THREAD_H
#define KELM_THREAD_H

#include <Kelm/Export.h>

#include <cstdint>
#include <ctime>

// A thin thread layer with POSIX meaning. Results follow pthreads: 0 on success;
// create and the init functions give a negative result on failure with errno set.
extern "C" {

// A thread's id: what kelm_pthread_create stored for it, equal to what
// kelm_pthread_self gives on that thread, and never 0.
typedef std::uint32_t kelm_pthread_t;

// Opaque handles; a default-constructed (null) handle is not initialised.
typedef struct kelm_mutex_object* kelm_pthread_mutex_t;
typedef struct kelm_cond_object* kelm_pthread_cond_t;

// Attributes are not supported: callers pass null.
typedef struct kelm_attr_object kelm_pthread_attr_t;
typedef struct kelm_mutexattr_object kelm_pthread_mutexattr_t;
typedef struct kelm_condattr_object kelm_pthread_condattr_t;

typedef void* (*kelm_pthread_start_routine)(void*);

// On Windows a thread whose entry lies in a DLL holds that DLL loaded until the thread has
// ended (it ends with FreeLibraryAndExitThread), so a host may unload the DLL while such a
// thread still returns through its code. Elsewhere a thread holds nothing: whoever unloads
// the code of an entry must first join the threads that run it.

KELM_API int kelm_pthread_create(kelm_pthread_t* thread, const kelm_pthread_attr_t* attributes,
                                 kelm_pthread_start_routine entry, void* argument);
KELM_API int kelm_pthread_detach(kelm_pthread_t thread);
KELM_API int kelm_pthread_join(kelm_pthread_t thread, void** result);
KELM_API kelm_pthread_t kelm_pthread_self(void);

KELM_API int kelm_pthread_mutex_init(kelm_pthread_mutex_t* mutex, const kelm_pthread_mutexattr_t* attributes);
KELM_API int kelm_pthread_mutex_destroy(kelm_pthread_mutex_t* mutex);
KELM_API int kelm_pthread_mutex_lock(kelm_pthread_mutex_t* mutex);
KELM_API int kelm_pthread_mutex_unlock(kelm_pthread_mutex_t* mutex);

KELM_API int kelm_pthread_cond_init(kelm_pthread_cond_t* condition, const kelm_pthread_condattr_t* attributes);
KELM_API int kelm_pthread_cond_destroy(kelm_pthread_cond_t* condition);
KELM_API int kelm_pthread_cond_wait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex);
// As wait, until `deadline` on the system clock (TIME_UTC) at the latest: ETIMEDOUT then.
KELM_API int kelm_pthread_cond_timedwait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex,
                                         const struct timespec* deadline);
KELM_API int kelm_pthread_cond_signal(kelm_pthread_cond_t* condition);
KELM_API int kelm_pthread_cond_broadcast(kelm_pthread_cond_t* condition);

} // extern "C"

#endif
