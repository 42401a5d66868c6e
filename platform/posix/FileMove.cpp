// MoveFileW: renaming within a file system, and moving a file to another by copying.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "LastError.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;

BOOL fail(DWORD win32Code, int errorNumber)
{
    setLastErrorFromErrno(win32Code, errorNumber);
    return FALSE;
}

BOOL failFrom(int errorNumber)
{
    failFromErrno(errorNumber);
    return FALSE;
}

// What a failed call on both names stands for: either may be below a held descriptor.
int failedCallErrno(int errorNumber, const NativePath& source, const NativePath& destination)
{
    return destination.failedCallErrno(source.failedCallErrno(errorNumber));
}

// Never replaces: an existing destination is ERROR_ALREADY_EXISTS. File systems without
// an exclusive rename get a check before the rename instead.
int renameExclusively(const NativePath& source, const NativePath& destination)
{
    if (::renameat2(source.directoryFd(), source.relativePath(), destination.directoryFd(),
                    destination.relativePath(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return failedCallErrno(errno, source, destination);
    struct stat existing;
    if (::fstatat(destination.directoryFd(), destination.relativePath(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(source.directoryFd(), source.relativePath(), destination.directoryFd(),
                      destination.relativePath()) == 0
        ? 0
        : failedCallErrno(errno, source, destination);
}

bool writeAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// The copy gets the source's data, permissions (the read-only attribute with them), owner
// where the mover may set it, and its access and write times, as MoveFileW gives them.
int copyFileContents(int input, int output, const struct stat& sourceStatus)
{
    char block[kCopyBlockSize];
    for (;;) {
        const ssize_t count = ::read(input, block, sizeof block);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            break;
        if (!writeAll(output, block, static_cast<std::size_t>(count)))
            return errno;
    }
    if (::fchown(output, sourceStatus.st_uid, sourceStatus.st_gid) != 0) {
        // Only the owner's group or a privileged mover can keep the owner; the copy stays the mover's.
    }
    if (::fchmod(output, sourceStatus.st_mode & 07777) != 0)
        return errno;
    const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    if (::futimens(output, times) != 0)
        return errno;
    return 0;
}

BOOL moveFileByCopying(const NativePath& source, const NativePath& destination, const struct stat& sourceStatus)
{
    const int input = ::openat(source.directoryFd(), source.relativePath(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (input < 0)
        return failFrom(source.failedCallErrno(errno));
    const int output = ::openat(destination.directoryFd(), destination.relativePath(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (output < 0) {
        const int errorNumber = destination.failedCallErrno(errno);
        ::close(input);
        if (errorNumber == EEXIST)
            return fail(ERROR_ALREADY_EXISTS, errorNumber);
        failFromErrno(errorNumber, destination, PathUse::Open);
        return FALSE;
    }
    int copyError = copyFileContents(input, output, sourceStatus);
    ::close(input);
    if (::close(output) != 0 && copyError == 0)
        copyError = errno;
    // The source goes only once the copy is whole; if it cannot go, the copy goes instead,
    // so that a failed move leaves one file, not two.
    if (copyError == 0 && ::unlinkat(source.directoryFd(), source.relativePath(), 0) != 0)
        copyError = source.failedCallErrno(errno);
    if (copyError != 0) {
        ::unlinkat(destination.directoryFd(), destination.relativePath(), 0);
        return failFrom(copyError);
    }
    return TRUE;
}

BOOL moveLinkByRecreating(const NativePath& source, const NativePath& destination, const struct stat& sourceStatus)
{
    std::string target(static_cast<std::size_t>(sourceStatus.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(source.directoryFd(), source.relativePath(), &target[0], target.size());
    if (length < 0)
        return failFrom(source.failedCallErrno(errno));
    target.resize(static_cast<std::size_t>(length));
    if (::symlinkat(target.c_str(), destination.directoryFd(), destination.relativePath()) != 0) {
        const int errorNumber = destination.failedCallErrno(errno);
        if (errorNumber == EEXIST)
            return fail(ERROR_ALREADY_EXISTS, errorNumber);
        failFromErrno(errorNumber, destination, PathUse::Open);
        return FALSE;
    }
    if (::unlinkat(source.directoryFd(), source.relativePath(), 0) != 0) {
        const int errorNumber = source.failedCallErrno(errno);
        ::unlinkat(destination.directoryFd(), destination.relativePath(), 0);
        return failFrom(errorNumber);
    }
    return TRUE;
}

// The same directory entry, not merely the same file: two hard links are two names.
bool namesTheSameEntry(const NativePath& source, const struct stat& sourceStatus, const NativePath& destination)
{
    struct stat destinationStatus;
    return ::fstatat(destination.directoryFd(), destination.relativePath(), &destinationStatus, AT_SYMLINK_NOFOLLOW) == 0 && destinationStatus.st_dev == sourceStatus.st_dev
        && destinationStatus.st_ino == sourceStatus.st_ino && source.finalComponent() == destination.finalComponent()
        && source.parentIsSameDirectoryAs(destination);
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// To another file system a file is copied and its source deleted; a directory is not moved
// there (ERROR_NOT_SAME_DEVICE), as MoveFileW does.
BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    const NativePath source(lpExistingFileName);
    const NativePath destination(lpNewFileName);
    // Both names are judged before the source is looked at; the source's fault comes first.
    if (!destination.isValid() && source.isValid()) {
        SetLastError(destination.failure());
        return FALSE;
    }
    if (!source.isValid()) {
        SetLastError(source.failure());
        return FALSE;
    }
    // The rename is tried first, as it mostly succeeds; the source is looked at only when it
    // fails, and its own fault (missing, unreachable) is then the one reported.
    const int renameError = renameExclusively(source, destination);
    if (renameError == 0)
        return TRUE;
    struct stat sourceStatus;
    if (!readNamedObjectStatus(source, sourceStatus))
        return FALSE;
    switch (renameError) {
    case EEXIST:
    case ENOTEMPTY:
        // A move onto its own name changes nothing and succeeds, as on Windows.
        if (namesTheSameEntry(source, sourceStatus, destination))
            return TRUE;
        return fail(ERROR_ALREADY_EXISTS, renameError);
    case ENOENT:
    case ENOTDIR: {
        // With the source in place, what is missing lies on the way to the destination.
        const DWORD code = win32CodeOfPathErrno(renameError, destination, PathUse::Open);
        return fail(code == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : code, renameError);
    }
    case EXDEV:
        if (S_ISREG(sourceStatus.st_mode))
            return moveFileByCopying(source, destination, sourceStatus);
        if (S_ISLNK(sourceStatus.st_mode))
            return moveLinkByRecreating(source, destination, sourceStatus);
        return fail(ERROR_NOT_SAME_DEVICE, renameError);
    default:
        return failFrom(renameError);
    }
}
