// SetFileInformationByHandle (the delete disposition) and the deletion it asks for, made
// when the handle closes.
//
// POSIX deletes only by name, and anyone who may write the folder can make a name reach
// another object at any moment. So a name is never unlinked before it is proven to reach
// the object that the handle holds: it is first renamed to a private, unpredictable name
// in the same folder, the object under that name is compared with the descriptor's, and
// only then unlinked; when it is another object it is renamed back, never over anything
// that appeared meanwhile. The name is the descriptor's current one, so a file renamed
// while open is still found, and a link's target is the file deleted, as on Windows; its
// folder is held open throughout, so that every step acts in the same folder.
//
// What this cannot close, and what each costs:
// - Between the rename away and the rename back of an object that is not ours its name is
//   missing, and an open of it meanwhile finds nothing. If someone creates that name in
//   that moment, the object cannot go back without replacing theirs and stays under the
//   private name (".ostrel-deleting-" and 16 hex digits) beside it: misnamed, not lost.
//   The name is renamed away only when it reached our object a moment before, so this
//   needs a replacement within microseconds.
// - A file system that refuses to rename or unlink an open file (EBUSY, as some network
//   shares do) is served after the descriptor is closed. No descriptor pins the object
//   then: it is known by device, inode, size and modification time read before the close,
//   and only a replacement made in those microseconds that reuses the inode number with the
//   same size and time could be taken for ours.
// - A file system with neither an exclusive rename nor hard links gets a check before a
//   plain rename back: something created between the two would be replaced.
// - Without /proc the descriptor's name cannot be read: the file is looked for under the
//   path it was opened by, and one renamed meanwhile is left there.
#include "FileDisposition.h"

#include "ErrorTranslation.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr std::uint32_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;

enum class Deletion {
    Done,
    NotOurs,        // the name reaches another object, or nothing: left as it is
    RefusedWhileOpen, // the file system will not rename or unlink an open file
    Failed,
};

// While the descriptor is open its inode cannot be reused, and device and inode prove the
// object; once closed, the size and modification time must match too.
bool isHeldObject(const struct stat& named, const struct stat& held, bool pinned)
{
    if (!S_ISREG(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return false;
    return pinned
        || (named.st_size == held.st_size && named.st_mtim.tv_sec == held.st_mtim.tv_sec
            && named.st_mtim.tv_nsec == held.st_mtim.tv_nsec);
}

// The descriptor's current name: where the file is now, whatever it was opened as. Empty
// when /proc cannot say (not mounted, or hidden in a container).
std::string currentPathOf(int fd)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link, &path[0], path.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path.empty() || path[0] != '/' ? std::string() : path;
        }
        path.resize(path.size() * 2);
    }
}

std::uint64_t unpredictableNumber()
{
    std::uint64_t number = 0;
    if (::getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number))
        return number;
    // No entropy yet (early boot): the time and an address still make the name hard to guess.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return now ^ (reinterpret_cast<std::uintptr_t>(&number) * 0x9E3779B97F4A7C15ull);
}

// A name in a folder, the folder held open, so that every step acts in that same folder
// even when the path to it is changed meanwhile.
struct FolderEntry {
    explicit FolderEntry(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        name = path.substr(slash + 1);
        const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
        folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~FolderEntry()
    {
        if (folder >= 0)
            ::close(folder);
    }
    FolderEntry(const FolderEntry&) = delete;
    FolderEntry& operator=(const FolderEntry&) = delete;

    bool isKnown() const { return folder >= 0 && !name.empty(); }

    int folder = -1;
    std::string name;
};

// A name in the same folder that nobody else uses: renaming there never leaves the file system.
std::string privateName()
{
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(unpredictableNumber()));
    return std::string(".ostrel-deleting-") + suffix;
}

// 0, or the errno; an existing `to` is never replaced (EEXIST).
int renameWithoutReplacing(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No exclusive rename here: a hard link refuses an existing name just as well.
    if (::linkat(folder, from, folder, to, 0) == 0)
        return ::unlinkat(folder, from, 0) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    struct stat existing;
    if (::fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

Deletion deleteIfHeld(const FolderEntry& entry, const struct stat& held, bool pinned)
{
    struct stat named;
    if (::fstatat(entry.folder, entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !isHeldObject(named, held, pinned))
        return Deletion::NotOurs;
    const std::string hidden = privateName();
    if (const int renameError = renameWithoutReplacing(entry.folder, entry.name.c_str(), hidden.c_str()))
        return renameError == EBUSY ? Deletion::RefusedWhileOpen : Deletion::Failed;

    struct stat moved;
    const bool ours = ::fstatat(entry.folder, hidden.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0
        && isHeldObject(moved, held, pinned);
    if (ours && ::unlinkat(entry.folder, hidden.c_str(), 0) == 0)
        return Deletion::Done;
    const int unlinkError = errno;
    // Someone else's object, or ours that cannot go: back under its name, over nothing.
    renameWithoutReplacing(entry.folder, hidden.c_str(), entry.name.c_str());
    if (!ours)
        return Deletion::NotOurs;
    return unlinkError == EBUSY ? Deletion::RefusedWhileOpen : Deletion::Failed;
}

} // namespace

bool closeDeletingFile(OpenFile& file)
{
    struct stat held;
    const bool present = ::fstat(file.fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink > 0;
    std::string path = present ? currentPathOf(file.fd) : std::string();
    // The identity check proves the object whichever name is tried.
    if (path.empty() && present)
        path = file.openedPath;
    const FolderEntry entry(path);
    const Deletion deletion = entry.isKnown() ? deleteIfHeld(entry, held, true) : Deletion::NotOurs;

    // Not retried on EINTR: on Linux the descriptor is released either way.
    const bool closed = ::close(file.fd) == 0 || errno == EINTR;
    const int closeError = errno;
    file.fd = -1;
    if (deletion == Deletion::RefusedWhileOpen)
        deleteIfHeld(entry, held, false);
    errno = closeError;
    return closed;
}

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// Directories, devices and pipes are not deleted through handles here: only regular files,
// which is all the channel ever asks for. A read-only file cannot be deleted, as on Windows.
BOOL WINAPI SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                       LPVOID lpFileInformation, DWORD dwBufferSize)
{
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return FALSE;
    if (FileInformationClass != FileDispositionInfo || !lpFileInformation
        || dwBufferSize < sizeof(FILE_DISPOSITION_INFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canDelete) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool deleting = static_cast<const FILE_DISPOSITION_INFO*>(lpFileInformation)->DeleteFile != 0;
    if (deleting) {
        struct stat status;
        if (::fstat(file->fd, &status) != 0) {
            failFromErrno(errno);
            return FALSE;
        }
        if (!S_ISREG(status.st_mode) || (status.st_mode & kAnyWritePermission) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    file->deletePending = deleting;
    SetLastError(NO_ERROR);
    return TRUE;
}
