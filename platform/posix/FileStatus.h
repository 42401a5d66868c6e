#ifndef OSTREL_PLATFORM_POSIX_FILESTATUS_H
#define OSTREL_PLATFORM_POSIX_FILESTATUS_H

#include <platform/Win32Api.h>

#include <cstdint>

struct stat;

namespace KelmOstrel {
namespace Posix {

class NativePath;

// What the Win32 queries report about one object, from its POSIX status.
struct FileStatus {
    std::uint32_t mode = 0;
    DWORD attributes = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    std::uint64_t size = 0;
    // The device in the kernel's own 32-bit encoding: unique for every device number it hands out.
    std::uint32_t volume = 0;
    std::uint64_t inode = 0;
    std::uint32_t links = 0;
};

enum class LinkHandling {
    Follow,
    // A link as the last component is reported as itself, as Windows reports a symbolic
    // link: FILE_ATTRIBUTE_REPARSE_POINT, the link's own times, no size, and
    // FILE_ATTRIBUTE_DIRECTORY when its target is a directory (as a directory link carries
    // it), else FILE_ATTRIBUTE_ARCHIVE. Links on the way to it are followed, as Windows
    // reparses them; so is a link named with a trailing separator.
    Itself,
};

// 0 on success, else the errno. directoryFd may be AT_FDCWD.
int readPathStatus(int directoryFd, const char* path, LinkHandling links, bool hiddenName, FileStatus& status);
int readOpenFileStatus(int fd, bool hiddenName, FileStatus& status);

// The status of the object that a Win32 path names, a link as the last component read as
// itself. False, with the thread's last error set as Windows sets it for opening the path,
// when the path names nothing or its status cannot be read.
bool readNamedObjectStatus(const NativePath& path, struct stat& status);

// Whether following the link at path reaches a directory; false for a dangling link.
bool linkLeadsToDirectory(int directoryFd, const char* path);

void splitSize(std::uint64_t size, DWORD& high, DWORD& low);

} // namespace Posix
} // namespace KelmOstrel

#endif
