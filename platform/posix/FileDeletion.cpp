// DeleteFileW.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace KelmOstrel::Posix;

// A link is deleted itself, never its target; a link to a directory is refused access, as
// Windows refuses DeleteFileW on a directory link (RemoveDirectoryW removes it). A
// read-only file cannot be deleted, by anyone, as on Windows; the directory's permissions
// are for the system to judge.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName)
{
    const NativePath path(lpFileName);
    struct stat status;
    if (!readNamedObjectStatus(path, status))
        return FALSE;
    if (S_ISDIR(status.st_mode) || (S_ISLNK(status.st_mode) && linkLeadsToDirectory(path.directoryFd(), path.relativePath()))
        || (S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlinkat(path.directoryFd(), path.relativePath(), 0) != 0) {
        failFromErrno(path.failedCallErrno(errno), path, PathUse::Open);
        return FALSE;
    }
    return TRUE;
}
