// CreateDirectoryW and RemoveDirectoryW.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "LastError.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace KelmOstrel::Posix;

// Only the last component is made; the umask decides the permissions.
BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    const NativePath path(lpPathName);
    if (!path.isValid()) {
        SetLastError(path.failure());
        return FALSE;
    }
    if (::mkdirat(path.directoryFd(), path.relativePath(), 0777) != 0) {
        const int errorNumber = path.failedCallErrno(errno);
        // A missing parent is a missing path, whatever the last component.
        if (errorNumber == ENOENT)
            setLastErrorFromErrno(ERROR_PATH_NOT_FOUND, errorNumber);
        else
            failFromErrno(errorNumber, path, PathUse::Open);
        return FALSE;
    }
    return TRUE;
}

// A link to a directory is removed itself, as Windows removes a directory link; a dangling
// link cannot tell that it was one, so it is no directory here (DeleteFileW removes it). A
// read-only directory cannot be removed, by anyone, as on Windows.
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName)
{
    const NativePath path(lpPathName);
    struct stat status;
    if (!readNamedObjectStatus(path, status))
        return FALSE;
    if (S_ISLNK(status.st_mode)) {
        struct stat target;
        if (::fstatat(path.directoryFd(), path.relativePath(), &target, 0) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlinkat(path.directoryFd(), path.relativePath(), 0) != 0) {
            failFromErrno(path.failedCallErrno(errno), path, PathUse::Open);
            return FALSE;
        }
        return TRUE;
    }
    if (!S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlinkat(path.directoryFd(), path.relativePath(), AT_REMOVEDIR) != 0) {
        const int errorNumber = path.failedCallErrno(errno);
        // Some file systems say EEXIST for a directory with contents.
        if (errorNumber == ENOTEMPTY || errorNumber == EEXIST)
            setLastErrorFromErrno(ERROR_DIR_NOT_EMPTY, errorNumber);
        else
            failFromErrno(errorNumber, path, PathUse::Open);
        return FALSE;
    }
    return TRUE;
}
