/*
 * Puts mutexes and condition variables behind pointer handles whose native objects live on the
 * heap. Init allocates the object and stores the handle only once the native init has succeeded;
 * destroy frees the object and nulls the handle, so a later call through that handle returns
 * EINVAL. The two init functions fail with -1 and the reason in errno, while the others return the
 * error number itself.
 */
#include <Kelm/Thread.h>

#include <cerrno>
#include <new>

#include <pthread.h>

// The handles are pointers to these, so that callers never see the native types.
struct kelm_mutex_object {
    pthread_mutex_t native;
};

struct kelm_cond_object {
    pthread_cond_t native;
};

extern "C" {

int kelm_pthread_mutex_init(kelm_pthread_mutex_t* mutex, const kelm_pthread_mutexattr_t* attributes)
{
    // Only default attributes are supported: a non-null pointer is refused, not ignored.
    if (!mutex || attributes) {
        errno = EINVAL;
        return -1;
    }
    kelm_mutex_object* object = new (std::nothrow) kelm_mutex_object;
    if (!object) {
        errno = ENOMEM;
        return -1;
    }
    const int result = pthread_mutex_init(&object->native, nullptr);
    // The native call returns its error number instead of setting errno. It is stored after the
    // delete, which could otherwise overwrite it.
    if (result != 0) {
        delete object;
        errno = result;
        return -1;
    }
    *mutex = object;
    return 0;
}

int kelm_pthread_mutex_destroy(kelm_pthread_mutex_t* mutex)
{
    if (!mutex || !*mutex)
        return EINVAL;
    const int result = pthread_mutex_destroy(&(*mutex)->native);
    // A mutex still in use stays allocated: freeing it would pull it from under its holder.
    if (result != 0)
        return result;
    delete *mutex;
    *mutex = nullptr;
    return 0;
}

int kelm_pthread_mutex_lock(kelm_pthread_mutex_t* mutex)
{
    if (!mutex || !*mutex)
        return EINVAL;
    return pthread_mutex_lock(&(*mutex)->native);
}

int kelm_pthread_mutex_unlock(kelm_pthread_mutex_t* mutex)
{
    if (!mutex || !*mutex)
        return EINVAL;
    return pthread_mutex_unlock(&(*mutex)->native);
}

int kelm_pthread_cond_init(kelm_pthread_cond_t* condition, const kelm_pthread_condattr_t* attributes)
{
    if (!condition || attributes) {
        errno = EINVAL;
        return -1;
    }
    kelm_cond_object* object = new (std::nothrow) kelm_cond_object;
    if (!object) {
        errno = ENOMEM;
        return -1;
    }
    const int result = pthread_cond_init(&object->native, nullptr);
    if (result != 0) {
        delete object;
        errno = result;
        return -1;
    }
    *condition = object;
    return 0;
}

int kelm_pthread_cond_destroy(kelm_pthread_cond_t* condition)
{
    if (!condition || !*condition)
        return EINVAL;
    const int result = pthread_cond_destroy(&(*condition)->native);
    // On failure the object and the handle both stay valid for another attempt.
    if (result != 0)
        return result;
    delete *condition;
    *condition = nullptr;
    return 0;
}

int kelm_pthread_cond_wait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex)
{
    if (!condition || !*condition || !mutex || !*mutex)
        return EINVAL;
    // The caller must hold the mutex: the wait releases it while asleep and takes it again before
    // returning. Wake-ups can be spurious, so the awaited state needs rechecking in a loop.
    return pthread_cond_wait(&(*condition)->native, &(*mutex)->native);
}

int kelm_pthread_cond_timedwait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex,
                                const struct timespec* deadline)
{
    if (!condition || !*condition || !mutex || !*mutex || !deadline)
        return EINVAL;
    // The deadline is an absolute time, not a duration. After ETIMEDOUT the caller holds the mutex
    // again, as after a wake-up.
    return pthread_cond_timedwait(&(*condition)->native, &(*mutex)->native, deadline);
}

int kelm_pthread_cond_signal(kelm_pthread_cond_t* condition)
{
    if (!condition || !*condition)
        return EINVAL;
    return pthread_cond_signal(&(*condition)->native);
}

int kelm_pthread_cond_broadcast(kelm_pthread_cond_t* condition)
{
    if (!condition || !*condition)
        return EINVAL;
    return pthread_cond_broadcast(&(*condition)->native);
}

} // extern "C"
