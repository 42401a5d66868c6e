/*
 * Tells what a path names, and whether it may be written, from status and access queries alone,
 * relative to the folder that atPath gives. Nothing is opened, so a pipe or a device is not
 * disturbed. The questions differ in whether a link is followed: fileState goes through it,
 * objectExists and isReadOnlyFile stay at the link itself.
 */
#include "host/system/LocalView.h"

#include "host/system/FileStatePosix.h"
#include "host/system/HeldPathPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OstrelClient {
namespace LocalView {

namespace {

// The status of `path`, the object itself or (`follow`) what a link there leads to.
bool statusAt(const std::filesystem::path& path, bool follow, struct stat& status)
{
    const AtPath at = atPath(path);
    return ::fstatat(at.folder, at.name.c_str(), &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

const char* specialObjectKind(const std::filesystem::path& path, bool throughLink)
{
    struct stat status;
    if (!statusAt(path, throughLink, status))
        return nullptr;
    if (S_ISFIFO(status.st_mode))
        return "a pipe";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return nullptr;
}

// The result says whether the answer is known. ENOENT and ENOTDIR prove absence; after another
// error, such as a folder that may not be searched, `exists` is false but means nothing.
bool objectExists(const std::filesystem::path& path, bool& exists)
{
    struct stat status;
    if (statusAt(path, false, status)) {
        exists = true;
        return true;
    }
    exists = false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool fileState(const std::filesystem::path& path, FileState& state)
{
    struct stat status;
    if (!statusAt(path, true, status))
        return false;
    state = fileStateOf(status);
    return true;
}

// Goes by the mode bits, whoever asks: 0444 is read-only, 0644 is not. A link gives false.
bool isReadOnlyFile(const std::filesystem::path& path)
{
    struct stat status;
    return statusAt(path, false, status) && S_ISREG(status.st_mode)
        && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::error_code writeRefusal(const std::filesystem::path& path)
{
    const AtPath at = atPath(path);
    // AT_EACCESS asks for the effective user, as opening the file would.
    if (::faccessat(at.folder, at.name.c_str(), W_OK, AT_EACCESS) == 0)
        return std::error_code();
    const int refusal = errno;
    // Only a refusal counts; anything else (a name that went away) the replacement meets itself.
    if (refusal == EACCES || refusal == EPERM || refusal == EROFS || refusal == ETXTBSY)
        return std::error_code(refusal, std::generic_category());
    return std::error_code();
}

} // namespace LocalView
} // namespace OstrelClient
