#include "lan/ReadOnlyGuard.h"

#include <platform/Win32Api.h>

namespace KelmOstrel {

ReadOnlyGuard::ReadOnlyGuard(const std::wstring& path)
    : armed(0), savedAttributes(GetFileAttributesW(path.c_str())), guardedPath(path)
{
    // Failures are not reported: the operation itself then fails with the telling code.
    if (savedAttributes != INVALID_FILE_ATTRIBUTES && (savedAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        armed = SetFileAttributesW(path.c_str(), savedAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) ? 1 : 0;
}

ReadOnlyGuard::~ReadOnlyGuard()
{
    if (armed)
        SetFileAttributesW(guardedPath.c_str(), savedAttributes);
}

bool ReadOnlyGuard::Cleared() const
{
    return armed != 0;
}

void ReadOnlyGuard::ApplyTo(const std::wstring& newPath)
{
    // Only what the guard took away: an object that it left alone has kept its attributes,
    // and those read before the move may be another's, should someone have put another
    // object in the old path's place meanwhile (a read-only one would lose its attribute).
    if (armed)
        SetFileAttributesW(newPath.c_str(), savedAttributes);
    armed = 0;
}

void ReadOnlyGuard::Dismiss()
{
    armed = 0;
}

} // namespace KelmOstrel
