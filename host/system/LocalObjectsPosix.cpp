/*
 * Answers questions about local objects with one system call each and keeps nothing between calls,
 * so an answer holds only for the moment it was taken. Existence and read-only checks look at the
 * name itself, while file states and the write check follow links to the target.
 */
#include "host/system/LocalObjects.h"

#include "host/system/FileStatePosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OstrelClient {

FileState fileStateOf(const struct stat& status)
{
    FileState state;
    state.size = static_cast<std::uint64_t>(status.st_size);
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The cast comes first so that the
    // product is computed in 64 bits.
    state.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return state;
}

const char* specialObjectKind(const std::filesystem::path& path, bool throughLink)
{
    // Null covers a failed look as well as an ordinary file or folder.
    struct stat status;
    if ((throughLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0)
        return nullptr;
    if (S_ISFIFO(status.st_mode))
        return "a pipe";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return nullptr;
}

bool localObjectExists(const std::filesystem::path& path, bool& exists)
{
    // A link whose target is gone still exists here, since lstat() does not follow it.
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) {
        exists = true;
        return true;
    }
    // False is certain only for these two errors; after others, such as EACCES, the returned false
    // means that nobody knows.
    exists = false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool localFileState(const std::filesystem::path& path, FileState& state)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    state = fileStateOf(status);
    return true;
}

bool openFileState(std::intptr_t handle, FileState& state)
{
    struct stat status;
    if (::fstat(static_cast<int>(handle), &status) != 0)
        return false;
    state = fileStateOf(status);
    return true;
}

bool isReadOnlyFile(const std::filesystem::path& path)
{
    // One write bit is enough to deny it: 0444 is read-only, 0464 is not. A link is not a regular
    // file, so it never counts.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::error_code writeRefusal(const std::filesystem::path& path)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return std::error_code();
    const int refusal = errno;
    // Only a refusal counts; anything else (a name that went away) the replacement meets itself.
    if (refusal == EACCES || refusal == EPERM || refusal == EROFS || refusal == ETXTBSY)
        return std::error_code(refusal, std::generic_category());
    return std::error_code();
}

} // namespace OstrelClient
