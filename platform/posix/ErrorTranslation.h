#ifndef OSTREL_PLATFORM_POSIX_ERRORTRANSLATION_H
#define OSTREL_PLATFORM_POSIX_ERRORTRANSLATION_H

#include <platform/Win32Api.h>

namespace KelmOstrel {
namespace Posix {

class NativePath;

// The Win32 code that Windows gives for the failure an errno stands for.
DWORD win32CodeOfErrno(int errorNumber);

// How a call reaches its path, which decides two codes that errno alone cannot tell.
enum class PathUse {
    Query, // attribute queries: a file followed by a separator is a missing path (3)
    Open,  // opening, deleting, moving: a file followed by a separator is a malformed name (123)
};

// As win32CodeOfErrno, with what only the path can tell: a missing last component (2)
// from a missing directory on the way (3), and a file used as a directory.
DWORD win32CodeOfPathErrno(int errorNumber, const NativePath& path, PathUse use);

// Sets the last error from errno after a failed call on path; for use right after the call.
void failFromErrno(int errorNumber, const NativePath& path, PathUse use);
void failFromErrno(int errorNumber);

} // namespace Posix
} // namespace KelmOstrel

#endif
