// Attribute queries and the read-only attribute by path.
//
// A file or directory is read-only when no one may write it (no write permission bit at
// all). Clearing the attribute gives the owner write permission back, and group and
// others what the umask lets a new file have; setting it removes every write bit. Other
// attributes are not kept on POSIX and are ignored. Names starting with '.' report
// FILE_ATTRIBUTE_HIDDEN, as Wine does.
//
// A link is queried as itself (see LinkHandling::Itself), as Windows queries a symbolic
// link. A POSIX link has no mode of its own, so it can never be read-only: setting its
// attributes succeeds while the read-only attribute is not asked for, changes nothing, and
// fails with ERROR_NOT_SUPPORTED when it is. The target's mode is never touched.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr mode_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kUsualUmask = 022;

// The process's umask, read without changing it (umask() cannot be read without setting it,
// which would race with other threads creating files).
mode_t currentUmask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return kUsualUmask;
    char line[256];
    mode_t mask = kUsualUmask;
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

BOOL readAttributes(LPCWSTR fileName, FileStatus& status)
{
    const NativePath path(fileName);
    if (!path.isValid()) {
        SetLastError(path.failure());
        return FALSE;
    }
    const bool hiddenName = path.namesHiddenFile();
    if (const int statusError =
            readPathStatus(path.directoryFd(), path.relativePath(), LinkHandling::Itself, hiddenName, status)) {
        failFromErrno(path.failedCallErrno(statusError), path, PathUse::Query);
        return FALSE;
    }
    return TRUE;
}

struct ObjectDescriptor {
    explicit ObjectDescriptor(int fd) : fd(fd) {}
    ~ObjectDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ObjectDescriptor(const ObjectDescriptor&) = delete;
    ObjectDescriptor& operator=(const ObjectDescriptor&) = delete;
    const int fd;
};

// A descriptor opened only to name an object cannot be given to fchmod; its entry under
// /proc reaches that very object. Without /proc the path is the only way left.
int changeModeOfPinned(int fd, const char* path, mode_t mode)
{
    const std::string pinned = "/proc/self/fd/" + std::to_string(fd);
    if (::chmod(pinned.c_str(), mode) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    return ::chmod(path, mode);
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName)
{
    FileStatus status;
    return readAttributes(lpFileName, status) ? status.attributes : INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FileStatus status;
    if (!readAttributes(lpFileName, status))
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA& data = *static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(lpFileInformation);
    data.dwFileAttributes = status.attributes;
    data.ftCreationTime = status.creationTime;
    data.ftLastAccessTime = status.lastAccessTime;
    data.ftLastWriteTime = status.lastWriteTime;
    splitSize(status.size, data.nFileSizeHigh, data.nFileSizeLow);
    return TRUE;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    const NativePath path(lpFileName);
    if (!path.isValid()) {
        SetLastError(path.failure());
        return FALSE;
    }
    // The object is pinned before it is judged, so that a link put in its place meanwhile
    // cannot pass the change on to the link's target.
    const ObjectDescriptor object(::openat(path.directoryFd(), path.relativePath(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (object.fd < 0 || ::fstat(object.fd, &status) != 0) {
        failFromErrno(path.failedCallErrno(errno), path, PathUse::Open);
        return FALSE;
    }
    if (S_ISLNK(status.st_mode)) {
        if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        return TRUE;
    }
    const mode_t mode = status.st_mode & 07777;
    mode_t changed = mode;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        changed = mode & ~kAnyWritePermission;
    else if ((mode & kAnyWritePermission) == 0)
        changed = mode | S_IWUSR | ((S_IWGRP | S_IWOTH) & ~currentUmask());
    if (changed != mode && changeModeOfPinned(object.fd, path.c_str(), changed) != 0) {
        failFromErrno(errno, path, PathUse::Open);
        return FALSE;
    }
    return TRUE;
}
