// Attribute queries and the read-only attribute by path.
//
// A file or directory is read-only when no one may write it (no write permission bit at
// all). Clearing the attribute gives the owner write permission back, and group and
// others what the umask lets a new file have; setting it removes every write bit. Other
// attributes are not kept on POSIX and are ignored. Names starting with '.' report
// FILE_ATTRIBUTE_HIDDEN, as Wine does.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
            readPathStatus(AT_FDCWD, path.c_str(), LinkHandling::FollowWhereTargetExists, hiddenName, status)) {
        failFromErrno(statusError, path, PathUse::Query);
        return FALSE;
    }
    return TRUE;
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
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        failFromErrno(errno, path, PathUse::Open);
        return FALSE;
    }
    const mode_t mode = status.st_mode & 07777;
    mode_t changed = mode;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        changed = mode & ~kAnyWritePermission;
    else if ((mode & kAnyWritePermission) == 0)
        changed = mode | S_IWUSR | ((S_IWGRP | S_IWOTH) & ~currentUmask());
    if (changed != mode && ::chmod(path.c_str(), changed) != 0) {
        failFromErrno(errno, path, PathUse::Open);
        return FALSE;
    }
    return TRUE;
}
