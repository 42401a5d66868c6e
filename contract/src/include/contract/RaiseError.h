#ifndef OSTREL_CONTRACT_RAISEERROR_H
#define OSTREL_CONTRACT_RAISEERROR_H

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>
#include <Kelm/URI.h>

#include <string>

namespace KelmOstrel {

// A copy of `uri` with its user name and password removed. Every location that leaves the
// channel in an exception or a description goes through this, so credentials a host put
// into a URI are never shown back in the clear.
Kelm::URI withoutCredentials(const Kelm::URI& uri);

// Throws an OstrelException with `category`, the location (without credentials) and
// `message` as the channel's context text.
[[noreturn]] void raiseError(ErrorCategory category, const Kelm::URI& uri, const char* message);

// The category override that leaves the category to the error map. It has the value of
// UNKNOWN_ERROR, which is therefore never an override.
constexpr ErrorCategory kNoCategoryOverride = static_cast<ErrorCategory>(0);

// Throws an OstrelException built from a Win32 error code read right after the failing
// call: the category from `categoryOverride` unless it is kNoCategoryOverride, else from
// the error map (the rows of platform/Win32ErrorList.def), else UNKNOWN_ERROR; the
// system's text for the code; `message`, or "Path was: " and the location's text when
// `message` is empty.
[[noreturn]] void raiseWin32Error(unsigned long win32Code, const Kelm::URI& uri, const std::string& message,
                                  ErrorCategory categoryOverride);

// Override for operations on files: NOT_A_FILE when the code is ERROR_ACCESS_DENIED or
// ERROR_INVALID_NAME and `path` names a directory; kNoCategoryOverride otherwise. Windows
// reports those two codes when a file call is pointed at a directory.
ErrorCategory isDirectoryForFileOp(unsigned long win32Code, const wchar_t* path);

// Override for operations on directories: NOT_A_DIRECTORY when `path` exists and is not a
// directory; kNoCategoryOverride otherwise (also when its attributes cannot be read).
ErrorCategory notADirectoryOverride(const wchar_t* path);

} // namespace KelmOstrel

#endif
