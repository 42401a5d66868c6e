#ifndef OSTREL_PLATFORM_POSIX_HANDLES_H
#define OSTREL_PLATFORM_POSIX_HANDLES_H

#include <platform/Win32Api.h>

#include <cstdint>
#include <string>

namespace KelmOstrel {
namespace Posix {

// What a HANDLE of the layer points to. The kind is checked on every use, so that a
// search handle given to a file call (or the reverse) fails with ERROR_INVALID_HANDLE.
enum class HandleKind : std::uint32_t {
    OpenFile = 0x4f46494c,
    Search = 0x53524348,
    Closed = 0,
};

struct HandleObject {
    explicit HandleObject(HandleKind kind) : kind(kind) {}
    HandleKind kind;
};

struct OpenFile : HandleObject {
    OpenFile() : HandleObject(HandleKind::OpenFile) {}
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool isPipe = false;
    // Opened with DELETE access; and asked to delete the file when the handle closes.
    bool canDelete = false;
    bool deletePending = false;
    // Kept from the name it was opened under, which a descriptor no longer knows.
    bool hiddenName = false;
    // A link opened itself (FILE_FLAG_OPEN_REPARSE_POINT) that leads to a directory.
    bool linkToDirectory = false;
    // The absolute path it was opened by, kept for deletion through the handle: where the
    // file is looked for when /proc cannot tell its current name. Empty for a relative one.
    std::string openedPath;
    // A regular file's size as its open left it (GetFileSizeAtOpen).
    bool sizeAtOpenKnown = false;
    std::uint64_t sizeAtOpen = 0;
};

// The open file behind a handle, or null with ERROR_INVALID_HANDLE set.
OpenFile* openFileOf(HANDLE handle);

template <typename Object>
HANDLE handleOf(Object* object)
{
    return static_cast<HANDLE>(static_cast<HandleObject*>(object));
}

inline HandleObject* handleObjectOf(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<HandleObject*>(handle);
}

} // namespace Posix
} // namespace KelmOstrel

#endif
