#ifndef OSTREL_PLATFORM_SIZEATOPEN_H
#define OSTREL_PLATFORM_SIZEATOPEN_H

#include <platform/Win32Api.h>

// The size of a file the caller has just opened, as GetFileSize gives it. The Linux layer
// reads the status of a file it opens (unless it created it) and keeps the size it saw, so
// asking right after the open costs no second status call there (platform/README.md);
// Windows asks the file system, which answers from the open handle.
inline DWORD fileSizeAtOpen(HANDLE file, LPDWORD high)
{
#ifdef _WIN32
    return GetFileSize(file, high);
#else
    return GetFileSizeAtOpen(file, high);
#endif
}

#endif
