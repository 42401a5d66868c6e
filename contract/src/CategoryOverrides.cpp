/*
 * Refines a failed file call's category by asking what the path names now. The attribute query can
 * replace the thread's last error, so callers must read their code first.
 */
#include "contract/RaiseError.h"

#include <platform/Win32Api.h>

namespace KelmOstrel {

ErrorCategory isDirectoryForFileOp(unsigned long win32Code, const wchar_t* path)
{
    if (win32Code != ERROR_ACCESS_DENIED && win32Code != ERROR_INVALID_NAME)
        return kNoCategoryOverride;
    const DWORD attributes = GetFileAttributesW(path);
    // A failed query returns all bits set, directory bit included, so it is excluded first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NOT_A_FILE;
    return kNoCategoryOverride;
}

ErrorCategory notADirectoryOverride(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return NOT_A_DIRECTORY;
    return kNoCategoryOverride;
}

} // namespace KelmOstrel
