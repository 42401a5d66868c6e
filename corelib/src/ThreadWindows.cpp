#include "ThreadIdentity.h"
#include "ThreadRegistry.h"

#include <windows.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

// Threads are started with the Win32 API rather than through the pthreads emulation, so
// that a thread can end with FreeLibraryAndExitThread, which the emulation does not expect
// of its own threads. The registry maps our ids to thread handles until the thread is
// detached or joined.

namespace {

// What join reads once the thread has ended; shared by the registry and the thread itself.
struct ThreadOutcome {
    void* result = nullptr;
};

struct NativeThread {
    HANDLE handle;
    std::shared_ptr<ThreadOutcome> outcome;
};

typedef KelmThreadIdentity::ThreadRegistry<NativeThread> ThreadRegistry;

struct StartBlock {
    kelm_pthread_start_routine entry;
    void* argument;
    kelm_pthread_t id;
    HMODULE heldModule; // the DLL of `entry`, held for as long as the thread runs; null for the program
    std::shared_ptr<ThreadOutcome> outcome;
};

// A thread whose entry lies in a DLL holds that DLL, so that a host may unload it while the
// thread still returns through its code. The program itself is never unloaded.
HMODULE holdModuleOf(kelm_pthread_start_routine entry)
{
    const LPCWSTR address = reinterpret_cast<LPCWSTR>(entry);
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            address, &module) ||
        module == GetModuleHandleW(nullptr))
        return nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &module))
        return nullptr;
    return module;
}

// Runs the entry and gives the module to release; every object of the start is gone when it
// returns, since nothing is destroyed after FreeLibraryAndExitThread.
HMODULE runEntry(void* opaque)
{
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(opaque));
    KelmThreadIdentity::adoptThreadId(start->id);
    start->outcome->result = start->entry(start->argument);
    return start->heldModule;
}

DWORD WINAPI threadTrampoline(LPVOID opaque)
{
    const HMODULE heldModule = runEntry(opaque);
    // Releases the entry's DLL, which may unload it, and ends the thread without returning
    // into code that may be gone.
    if (heldModule)
        FreeLibraryAndExitThread(heldModule, 0);
    return 0;
}

int errnoOfCreateThread(DWORD error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ENOMEM : EAGAIN;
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
    std::unique_ptr<StartBlock> start;
    try {
        start.reset(new StartBlock{entry, argument, KelmThreadIdentity::nextThreadId(), nullptr,
                                   std::make_shared<ThreadOutcome>()});
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    NativeThread native{nullptr, start->outcome};
    // Before the registry's lock: taking a module reference takes the loader's lock.
    start->heldModule = holdModuleOf(entry);
    const HMODULE heldModule = start->heldModule;

    // The id is stored before the thread starts, so the new thread may read it at once.
    const kelm_pthread_t previous = *thread;
    *thread = start->id;

    // Held across the start, so that the new thread cannot detach itself before it is known.
    ThreadRegistry& threads = ThreadRegistry::instance();
    std::lock_guard<std::mutex> lock(threads.mutex);
    try {
        // Room in the registry first: once the thread runs, nothing may fail.
        threads.threads.emplace(*thread, native);
    } catch (const std::bad_alloc&) {
        if (heldModule)
            FreeLibrary(heldModule);
        *thread = previous;
        errno = ENOMEM;
        return -1;
    }
    native.handle = CreateThread(nullptr, 0, threadTrampoline, start.get(), 0, nullptr);
    if (!native.handle) {
        const int error = errnoOfCreateThread(GetLastError());
        threads.threads.erase(*thread);
        if (heldModule)
            FreeLibrary(heldModule);
        *thread = previous;
        errno = error;
        return -1;
    }
    start.release(); // the thread's now
    threads.threads.find(*thread)->second.handle = native.handle;
    return 0;
}

int kelm_pthread_detach(kelm_pthread_t thread)
{
    NativeThread native;
    if (!ThreadRegistry::instance().take(thread, native))
        return ESRCH;
    CloseHandle(native.handle);
    return 0;
}

int kelm_pthread_join(kelm_pthread_t thread, void** result)
{
    if (thread == kelm_pthread_self())
        return EDEADLK;
    NativeThread native;
    if (!ThreadRegistry::instance().take(thread, native))
        return ESRCH;
    const DWORD waited = WaitForSingleObject(native.handle, INFINITE);
    CloseHandle(native.handle);
    if (waited != WAIT_OBJECT_0)
        return EINVAL;
    if (result)
        *result = native.outcome->result;
    return 0;
}

} // extern "C"
