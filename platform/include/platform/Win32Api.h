#ifndef OSTREL_PLATFORM_WIN32API_H
#define OSTREL_PLATFORM_WIN32API_H

// The Win32 file calls the channel makes. On Windows they are kernel32's own; elsewhere
// they are our POSIX layer with the same names, types, codes and behaviour, so the
// channel code is the same on both systems and never includes a platform header itself.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <platform/PosixWin32.h>
#endif

#endif
