// POSIX status to Win32 attributes, times and sizes.
#include "FileStatus.h"

#include "ErrorTranslation.h"
#include "LastError.h"
#include "PathConversion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;
constexpr std::int64_t kNanosecondsPerTick = 100;
// Added to Unix seconds to count from 1601: Unix second 0 becomes 11644473600 seconds, or
// 116444736000000000 ticks.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::uint32_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;

FILETIME fileTimeOf(std::int64_t seconds, std::uint32_t nanoseconds)
{
    FILETIME time{};
    // This must precede the cast to unsigned below, where a negative sum would wrap to a huge
    // time. Exactly -11644473600 passes and gives 0 ticks.
    if (seconds < -kSecondsFrom1601To1970)
        return time; // before 1601: the earliest file time
    // Part ticks are dropped, not rounded: 199 nanoseconds count as 1 tick.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kFileTimeTicksPerSecond
        + nanoseconds / kNanosecondsPerTick;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

FILETIME fileTimeOf(const struct statx_timestamp& timestamp)
{
    return fileTimeOf(timestamp.tv_sec, timestamp.tv_nsec);
}

bool earlier(const struct statx_timestamp& a, const struct statx_timestamp& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void fillStatus(const struct statx& extended, bool hiddenName, FileStatus& status)
{
    status.mode = extended.stx_mode;
    const bool isDirectory = S_ISDIR(extended.stx_mode);
    const bool isLink = S_ISLNK(extended.stx_mode);
    // Wine's choice for a plain file: the archive bit, never NORMAL.
    status.attributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // A link is never marked read-only, as the permission test is reached only for other objects.
    // It keeps the archive bit here; callers that find it leads to a directory swap that bit for
    // the directory one.
    if (isLink)
        status.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if ((extended.stx_mode & kAnyWritePermission) == 0)
        status.attributes |= FILE_ATTRIBUTE_READONLY;
    // The caller decides this from the name, which the status itself does not carry.
    if (hiddenName)
        status.attributes |= FILE_ATTRIBUTE_HIDDEN;

    status.lastAccessTime = fileTimeOf(extended.stx_atime);
    status.lastWriteTime = fileTimeOf(extended.stx_mtime);
    // File systems without a birth time: the earlier of the last change and the last write,
    // the nearest that POSIX keeps to a creation time.
    if (extended.stx_mask & STATX_BTIME)
        status.creationTime = fileTimeOf(extended.stx_btime);
    else
        status.creationTime = fileTimeOf(earlier(extended.stx_mtime, extended.stx_ctime) ? extended.stx_mtime
                                                                                          : extended.stx_ctime);
    // Directories and links have no contents of their own on Windows.
    status.size = S_ISREG(extended.stx_mode) || S_ISCHR(extended.stx_mode) ? extended.stx_size : 0;
    const std::uint32_t major = extended.stx_dev_major;
    const std::uint32_t minor = extended.stx_dev_minor;
    // The low 8 bits of minor stay in place, major starts at bit 8 and the rest of minor at bit
    // 20, so the two do not overlap while major fits in 12 bits. Major 8, minor 1 gives 0x801;
    // major 8, minor 0x101 gives 0x100801.
    status.volume = (minor & 0xFFu) | (major << 8) | ((minor & ~0xFFu) << 12);
    status.inode = extended.stx_ino;
    status.links = extended.stx_nlink;
}

constexpr unsigned kWantedFields = STATX_BASIC_STATS | STATX_BTIME;

// Returns 0 or the errno; on failure the caller's status is left untouched.
int statusOf(int directoryFd, const char* path, int flags, bool hiddenName, FileStatus& status)
{
    struct statx extended;
    if (::statx(directoryFd, path, flags | AT_STATX_SYNC_AS_STAT, kWantedFields, &extended) != 0)
        return errno;
    fillStatus(extended, hiddenName, status);
    return 0;
}

} // namespace

int readPathStatus(int directoryFd, const char* path, LinkHandling links, bool hiddenName, FileStatus& status)
{
    if (links == LinkHandling::Follow)
        return statusOf(directoryFd, path, 0, hiddenName, status);
    if (const int statusError = statusOf(directoryFd, path, AT_SYMLINK_NOFOLLOW, hiddenName, status))
        return statusError;
    // Only the attributes change: the mode still says link, so callers can tell it from a real
    // directory.
    if (S_ISLNK(status.mode) && linkLeadsToDirectory(directoryFd, path))
        status.attributes = (status.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) | FILE_ATTRIBUTE_DIRECTORY;
    return 0;
}

// With no flags the link is followed to its end. A dangling link, or a target that cannot be
// reached, counts as not a directory.
bool linkLeadsToDirectory(int directoryFd, const char* path)
{
    struct stat target;
    return ::fstatat(directoryFd, path, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

int readOpenFileStatus(int fd, bool hiddenName, FileStatus& status)
{
    // AT_EMPTY_PATH with an empty path queries the descriptor itself, so a rename since the open
    // does not matter, and a link opened as itself is reported as a link.
    return statusOf(fd, "", AT_EMPTY_PATH, hiddenName, status);
}

// Serves file indexes as well as sizes: 0x100000002 splits into high 1 and low 2.
void splitSize(std::uint64_t size, DWORD& high, DWORD& low)
{
    high = static_cast<DWORD>(size >> 32);
    low = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

// On false the last error is already set, so callers just return. Links are not followed, so a
// dangling link is still found.
bool readNamedObjectStatus(const NativePath& path, struct stat& status)
{
    if (!path.isValid()) {
        SetLastError(path.failure());
        return false;
    }
    if (::fstatat(path.directoryFd(), path.relativePath(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        failFromErrno(path.failedCallErrno(errno), path, PathUse::Open);
        return false;
    }
    return true;
}

} // namespace Posix
} // namespace KelmOstrel
