// ReadFile, WriteFile and CloseHandle on open files.
#include "ErrorTranslation.h"
#include "FileDisposition.h"
#include "Handles.h"
#include "LastError.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace KelmOstrel {
namespace Posix {

OpenFile* openFileOf(HANDLE handle)
{
    HandleObject* object = handleObjectOf(handle);
    if (!object || object->kind != HandleKind::OpenFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<OpenFile*>(object);
}

namespace {

// A write to a pipe whose reader has gone must fail with a code, not end the process with
// SIGPIPE as POSIX would: the signal is held for the write and a signal it raised discarded.
ssize_t writeToPipe(int fd, const void* buffer, std::size_t count)
{
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    ssize_t written;
    do {
        written = ::write(fd, buffer, count);
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !alreadyPending) {
        const struct timespec noWait = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = writeError;
    return written;
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// One read() per call, as ReadFile gives what one request returned; a count of 0 is the end.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return FALSE;
    // Overlapped operation is not offered.
    if (lpOverlapped || !lpNumberOfBytesRead || (!lpBuffer && nNumberOfBytesToRead != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ssize_t count;
    do {
        count = ::read(file->fd, lpBuffer, nNumberOfBytesToRead);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        failFromErrno(errno);
        return FALSE;
    }
    *lpNumberOfBytesRead = static_cast<DWORD>(count);
    return TRUE;
}

// One write() per call; a partial count is returned as it came.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return FALSE;
    if (lpOverlapped || !lpNumberOfBytesWritten || (!lpBuffer && nNumberOfBytesToWrite != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ssize_t count;
    if (file->isPipe) {
        count = writeToPipe(file->fd, lpBuffer, nNumberOfBytesToWrite);
    } else {
        do {
            count = ::write(file->fd, lpBuffer, nNumberOfBytesToWrite);
        } while (count < 0 && errno == EINTR);
    }
    if (count < 0) {
        failFromErrno(errno);
        return FALSE;
    }
    *lpNumberOfBytesWritten = static_cast<DWORD>(count);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    OpenFile* file = openFileOf(hObject);
    if (!file)
        return FALSE;
    // Not retried on EINTR: on Linux the descriptor is released either way. A file marked
    // for deletion is deleted as its handle closes, as on Windows.
    const bool closed = file->deletePending ? closeDeletingFile(*file) : (::close(file->fd) == 0 || errno == EINTR);
    const int closeError = errno;
    file->kind = HandleKind::Closed;
    delete file;
    if (!closed) {
        failFromErrno(closeError);
        return FALSE;
    }
    return TRUE;
}
