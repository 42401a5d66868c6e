// The thread's last error, as each Win32 thread has its own.
#include "LastError.h"

namespace KelmOstrel {
namespace Posix {

namespace {

// A few recent origins, not only the last one: between the failing call and the message
// lookup a caller may make another call (for instance an attribute query) that fails too.
constexpr int kRememberedOrigins = 4;

struct ErrnoOrigin {
    DWORD win32Code = NO_ERROR;
    int errorNumber = 0;
};

struct ThreadErrorState {
    DWORD lastError = NO_ERROR;
    ErrnoOrigin origins[kRememberedOrigins];
    int nextOrigin = 0;

    void forget(DWORD win32Code)
    {
        for (ErrnoOrigin& origin : origins)
            if (origin.win32Code == win32Code)
                origin = ErrnoOrigin();
    }
};

thread_local ThreadErrorState threadErrors;

} // namespace

void setLastErrorFromErrno(DWORD win32Code, int errorNumber)
{
    threadErrors.forget(win32Code);
    threadErrors.lastError = win32Code;
    threadErrors.origins[threadErrors.nextOrigin] = ErrnoOrigin{win32Code, errorNumber};
    threadErrors.nextOrigin = (threadErrors.nextOrigin + 1) % kRememberedOrigins;
}

bool errnoBehind(DWORD win32Code, int& errorNumber)
{
    if (win32Code == NO_ERROR)
        return false;
    for (const ErrnoOrigin& origin : threadErrors.origins)
        if (origin.win32Code == win32Code && origin.errorNumber != 0) {
            errorNumber = origin.errorNumber;
            return true;
        }
    return false;
}

} // namespace Posix
} // namespace KelmOstrel

DWORD WINAPI GetLastError()
{
    return KelmOstrel::Posix::threadErrors.lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    KelmOstrel::Posix::threadErrors.forget(dwErrCode);
    KelmOstrel::Posix::threadErrors.lastError = dwErrCode;
}
