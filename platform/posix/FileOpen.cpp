// CreateFileW: opening and creating files, and directories for queries.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "Handles.h"
#include "LastError.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr std::uint32_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0666;
// The kernel's read-ahead window unless a device sets its own.
constexpr std::uint64_t kDefaultReadAheadBytes = 128 * 1024;

int openRetryingInterrupts(int directoryFd, const char* path, int flags)
{
    int fd;
    do {
        fd = ::openat(directoryFd, path, flags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct OpenOutcome {
    int fd = -1;
    int errorNumber = 0;
    bool created = false;
    // Made by this very open: nothing else can be behind the descriptor.
    bool createdExclusively = false;
};

// Windows tells whether CREATE_ALWAYS and OPEN_ALWAYS found the file, and never truncates a
// read-only one; so the file is created exclusively first, which is all a new file costs,
// and an existing one is opened without creating, and truncated only once it is known to be
// writable.
OpenOutcome openForDisposition(const NativePath& path, int baseFlags, DWORD disposition)
{
    OpenOutcome outcome;
    const bool mayCreate = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    if (disposition == CREATE_NEW) {
        outcome.fd = openRetryingInterrupts(path.directoryFd(), path.relativePath(), baseFlags | O_CREAT | O_EXCL);
        outcome.created = outcome.createdExclusively = outcome.fd >= 0;
    } else {
        // Create exclusively, else open what is there; when that has gone meanwhile, once
        // more each; what still cannot be opened is a dangling link, whose target is created,
        // as POSIX would.
        const int attempts[] = {O_CREAT | O_EXCL, 0, O_CREAT | O_EXCL, 0, O_CREAT};
        for (std::size_t index = mayCreate ? 0 : 1; index < sizeof attempts / sizeof attempts[0]; ++index) {
            const int attempt = attempts[index];
            outcome.fd = openRetryingInterrupts(path.directoryFd(), path.relativePath(), baseFlags | attempt);
            if (outcome.fd >= 0) {
                outcome.created = attempt != 0;
                outcome.createdExclusively = (attempt & O_EXCL) != 0;
                break;
            }
            const bool tryOpening = attempt == (O_CREAT | O_EXCL) && errno == EEXIST;
            const bool tryCreating = attempt == 0 && errno == ENOENT;
            if (!mayCreate || !(tryOpening || tryCreating))
                break;
        }
    }
    if (outcome.fd < 0)
        outcome.errorNumber = path.failedCallErrno(errno);
    return outcome;
}

int baseOpenFlags(bool wantsRead, bool wantsWrite, bool queryOnly)
{
    // Non-blocking only while opening, so that a FIFO without a writer cannot hang the open.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (queryOnly)
        return O_PATH | O_CLOEXEC;
    if (wantsRead && wantsWrite)
        return common | O_RDWR;
    return common | (wantsWrite ? O_WRONLY : O_RDONLY);
}

// Empties an open regular file. Some network file systems cannot truncate through a
// write-only descriptor (a share empties the file, then reports EIO), while truncation at
// open works everywhere; so the descriptor's own /proc entry is reopened with O_TRUNC,
// which reaches this very object whatever has happened to its name meanwhile. Without
// /proc the descriptor itself is truncated. 0 or the errno of the failure.
int truncateOpenFile(int& fd, int accessFlags)
{
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    const int reopened = openRetryingInterrupts(AT_FDCWD, own.c_str(), accessFlags | O_TRUNC);
    if (reopened >= 0) {
        ::close(fd);
        fd = reopened;
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    return ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

HANDLE failOpen(int fd, DWORD win32Code)
{
    if (fd >= 0)
        ::close(fd);
    SetLastError(win32Code);
    return INVALID_HANDLE_VALUE;
}

HANDLE failOpenFromErrno(int fd, int errorNumber, const NativePath& path)
{
    if (fd >= 0)
        ::close(fd);
    failFromErrno(errorNumber, path, PathUse::Open);
    return INVALID_HANDLE_VALUE;
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// Share modes cannot be enforced on POSIX: other opens are never refused for them.
// Security attributes and templates are ignored; descriptors are never inherited.
//
// A link is followed to its target, as Windows opens a symbolic link's target; creating
// through a dangling link creates its target, as it does there. With
// FILE_FLAG_OPEN_REPARSE_POINT a link as the last component is opened itself, for queries
// only: a POSIX link holds no data, so asking to read, write or truncate it is refused
// access, and nothing is ever created through it.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    const NativePath path(lpFileName);
    if (!path.isValid())
        return failOpen(-1, path.failure());
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING)
        return failOpen(-1, ERROR_INVALID_PARAMETER);

    const bool wantsRead = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool wantsWrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !wantsWrite)
        return failOpen(-1, ERROR_INVALID_PARAMETER);
    const bool backupSemantics = (dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    const bool queryOnly = !wantsRead && !wantsWrite && dwCreationDisposition == OPEN_EXISTING;
    const bool linkItself = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    const int linkFlags = linkItself ? O_NOFOLLOW : 0;

    OpenOutcome outcome = openForDisposition(
        path, baseOpenFlags(wantsRead, wantsWrite, queryOnly) | linkFlags, dwCreationDisposition);
    // O_NOFOLLOW refuses a link as ELOOP unless only its name was asked for.
    if (outcome.fd < 0 && outcome.errorNumber == ELOOP && linkItself)
        return failOpen(-1, ERROR_ACCESS_DENIED);
    bool writable = wantsWrite;
    if (outcome.fd < 0 && outcome.errorNumber == EISDIR && backupSemantics && !outcome.created) {
        // A directory handle carries no data to write; opened for reading it still answers queries.
        outcome = openForDisposition(path, baseOpenFlags(true, false, false) | O_DIRECTORY | linkFlags,
                                     OPEN_EXISTING);
        writable = false;
    }
    if (outcome.fd < 0) {
        if (outcome.errorNumber == EEXIST && dwCreationDisposition == CREATE_NEW) {
            setLastErrorFromErrno(ERROR_FILE_EXISTS, EEXIST);
            return INVALID_HANDLE_VALUE;
        }
        if (outcome.errorNumber == EISDIR && path.endsWithSeparator() && path.withoutTrailingSeparatorsIsNonDirectory())
            return failOpen(-1, ERROR_INVALID_NAME);
        return failOpenFromErrno(-1, outcome.errorNumber, path);
    }
    int fd = outcome.fd;

    // A file this open created exclusively is a new, empty, writable regular file: nothing to
    // check or truncate, so the open is its one system call. What a dangling link's target
    // became meanwhile is checked like any file found.
    FileStatus status;
    status.mode = S_IFREG;
    const bool hiddenName = path.namesHiddenFile();
    const bool setsReadOnly = outcome.created && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY);
    if (!outcome.createdExclusively || setsReadOnly) {
        if (const int statusError = readOpenFileStatus(fd, hiddenName, status))
            return failOpenFromErrno(fd, statusError, path);
    }
    const bool isDirectory = S_ISDIR(status.mode);
    // Windows opens a directory only for a caller that asks for one.
    if (isDirectory && !backupSemantics)
        return failOpen(fd, ERROR_ACCESS_DENIED);
    // The read-only attribute holds for everyone on Windows, administrators included.
    if (wantsWrite && !outcome.created && S_ISREG(status.mode) && (status.mode & kAnyWritePermission) == 0)
        return failOpen(fd, ERROR_ACCESS_DENIED);

    const bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    const bool truncated = truncates && !outcome.created && S_ISREG(status.mode);
    if (truncated) {
        if (const int truncateError = truncateOpenFile(fd, baseOpenFlags(wantsRead, wantsWrite, false)))
            return failOpenFromErrno(fd, truncateError, path);
    }
    // Reads and writes of regular files and directories never wait, whatever the flag says;
    // a pipe, socket or device waits, as on Windows, once it is open.
    if (!queryOnly && !S_ISREG(status.mode) && !isDirectory) {
        const int statusFlags = ::fcntl(fd, F_GETFL);
        if (statusFlags >= 0)
            ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    }
    // The hint widens the read-ahead, which a file smaller than its first window never reaches.
    if ((dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) && wantsRead && S_ISREG(status.mode)
        && status.size > kDefaultReadAheadBytes)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (setsReadOnly)
        ::fchmod(fd, static_cast<mode_t>(status.mode & 07777 & ~kAnyWritePermission));

    OpenFile* file = new (std::nothrow) OpenFile();
    if (!file)
        return failOpen(fd, ERROR_NOT_ENOUGH_MEMORY);
    file->fd = fd;
    file->canRead = wantsRead && !isDirectory;
    file->canWrite = writable && !isDirectory;
    file->isPipe = S_ISFIFO(status.mode) || S_ISSOCK(status.mode);
    file->canDelete = (dwDesiredAccess & (DELETE | GENERIC_ALL)) != 0;
    file->hiddenName = hiddenName;
    // A file created here is empty, as is one emptied here; any other regular file has the
    // size its status just gave.
    file->sizeAtOpenKnown = S_ISREG(status.mode);
    file->sizeAtOpen = truncated ? 0 : status.size;
    file->linkToDirectory = S_ISLNK(status.mode) && linkLeadsToDirectory(path.directoryFd(), path.relativePath());
    if (file->canDelete && path.c_str()[0] == '/') {
        try {
            file->openedPath = path.c_str();
        } catch (const std::bad_alloc&) {
            delete file;
            return failOpen(fd, ERROR_NOT_ENOUGH_MEMORY);
        }
    }

    const bool openOrCreate = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(openOrCreate && !outcome.created ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return handleOf(file);
}
