#ifndef OSTREL_PLATFORM_MOVEORCHANGENOTHING_H
#define OSTREL_PLATFORM_MOVEORCHANGENOTHING_H

#include <platform/Win32Api.h>

// A move that either completes or leaves both names as they were, for a first try that may
// be followed by another. Windows's MoveFileW moves a file to another volume by copying it
// and then deleting its source; where the source cannot be deleted (a read-only one under
// Wine) the copy stays beside it, and a second try would meet it. So on Windows the move
// refuses other volumes instead (MoveFileExW without MOVEFILE_COPY_ALLOWED fails with
// ERROR_NOT_SAME_DEVICE and copies nothing). The Linux layer's MoveFileW removes its copy
// whenever a move to another file system fails, so there it is that call.
inline BOOL moveOrChangeNothing(LPCWSTR existingName, LPCWSTR newName)
{
#ifdef _WIN32
    return MoveFileExW(existingName, newName, 0);
#else
    return MoveFileW(existingName, newName);
#endif
}

#endif
