#ifndef OSTREL_PLATFORM_POSIX_LASTERROR_H
#define OSTREL_PLATFORM_POSIX_LASTERROR_H

#include <platform/Win32Api.h>

namespace KelmOstrel {
namespace Posix {

// Sets the thread's last error to a code translated from errorNumber, and remembers the
// errno behind it so that FormatMessageA can give the system's own text for it.
void setLastErrorFromErrno(DWORD win32Code, int errorNumber);

// The errno that most recently produced win32Code on this thread, if that code has not
// since been set without one.
bool errnoBehind(DWORD win32Code, int& errorNumber);

} // namespace Posix
} // namespace KelmOstrel

#endif
