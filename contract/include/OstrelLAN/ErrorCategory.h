#ifndef OSTRELLAN_ERRORCATEGORY_H
#define OSTRELLAN_ERRORCATEGORY_H

#include <cstdint>

// Winsock (which <windows.h> includes unless WIN32_LEAN_AND_MEAN is defined, and <winsock2.h>)
// and POSIX's <netdb.h> define HOST_NOT_FOUND as a macro of their own. This header sets it
// aside while it declares the category and puts it back afterwards, so it compiles after
// those headers and leaves the host's macro as it was. Where the macro is defined, a host
// names the category by taking the macro out of the way for the line that uses it:
//
//     #pragma push_macro("HOST_NOT_FOUND")
//     #undef HOST_NOT_FOUND
//     if (error.category == KelmOstrel::HOST_NOT_FOUND) ...
//     #pragma pop_macro("HOST_NOT_FOUND")
//
// or, when it does not need the system's value under that name, with `#undef HOST_NOT_FOUND`
// after its system headers (Winsock also names it WSAHOST_NOT_FOUND). Both pragmas are
// understood by GCC, Clang and MSVC.
#pragma push_macro("HOST_NOT_FOUND")
#undef HOST_NOT_FOUND

namespace KelmOstrel {

/// What kind of failure an OstrelException reports. The numbers are shared with hosts and
/// never change; 7 and 8 belong to other channel kinds. Of the LAN channel: the engine's
/// refusals ALREADY_CONNECTED, NOT_CONNECTED and BUSY, an abort's ABORTED, OUT_OF_RESOURCES
/// when memory runs out, and for the rest the category of the file system's code or of a
/// check of the channel's own (NetChannel says which operation gives which).
enum ErrorCategory : std::int32_t {
    UNKNOWN_ERROR = 0,
    OUT_OF_RESOURCES = 1,
    ABORTED = 2,
    HOST_NOT_FOUND = 3,
    CONNECTION_FAILED = 4,
    HOST_UNREACHABLE = 5,
    LOGIN_FAILED = 6,
    ALREADY_CONNECTED = 9,
    NOT_CONNECTED = 10,
    BUSY = 11,
    INVALID_ARGUMENT = 12,
    ALREADY_EXISTS = 13,
    NOT_FOUND = 14,
    IN_USE = 15,
    PERMISSION_DENIED = 16,
    NO_SPACE = 17,
    STREAM_ERROR = 18,
    IO_ERROR = 19,
    DIRECTORY_NOT_EMPTY = 20,
    NOT_A_DIRECTORY = 21,
    NOT_A_FILE = 22,
    INVALID_PATH = 23,
    NOT_SUPPORTED = 24
};

/// The enumerator's name ("NOT_FOUND"), or "UNKNOWN_CATEGORY" for a number outside the list.
inline const char* errorCategoryName(std::int32_t category)
{
    switch (category) {
    case UNKNOWN_ERROR: return "UNKNOWN_ERROR";
    case OUT_OF_RESOURCES: return "OUT_OF_RESOURCES";
    case ABORTED: return "ABORTED";
    case HOST_NOT_FOUND: return "HOST_NOT_FOUND";
    case CONNECTION_FAILED: return "CONNECTION_FAILED";
    case HOST_UNREACHABLE: return "HOST_UNREACHABLE";
    case LOGIN_FAILED: return "LOGIN_FAILED";
    case ALREADY_CONNECTED: return "ALREADY_CONNECTED";
    case NOT_CONNECTED: return "NOT_CONNECTED";
    case BUSY: return "BUSY";
    case INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case ALREADY_EXISTS: return "ALREADY_EXISTS";
    case NOT_FOUND: return "NOT_FOUND";
    case IN_USE: return "IN_USE";
    case PERMISSION_DENIED: return "PERMISSION_DENIED";
    case NO_SPACE: return "NO_SPACE";
    case STREAM_ERROR: return "STREAM_ERROR";
    case IO_ERROR: return "IO_ERROR";
    case DIRECTORY_NOT_EMPTY: return "DIRECTORY_NOT_EMPTY";
    case NOT_A_DIRECTORY: return "NOT_A_DIRECTORY";
    case NOT_A_FILE: return "NOT_A_FILE";
    case INVALID_PATH: return "INVALID_PATH";
    case NOT_SUPPORTED: return "NOT_SUPPORTED";
    default: return "UNKNOWN_CATEGORY";
    }
}

} // namespace KelmOstrel

#pragma pop_macro("HOST_NOT_FOUND")

#endif
