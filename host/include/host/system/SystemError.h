#ifndef OSTREL_HOST_SYSTEM_SYSTEMERROR_H
#define OSTREL_HOST_SYSTEM_SYSTEMERROR_H

#include <OstrelLAN/ErrorCategory.h>

#include <string>
#include <system_error>

namespace OstrelClient {

// Why one of the client's own calls to the system failed, in the platform's own terms: errno
// and its strerror text on POSIX, the Win32 code and its FormatMessage text on Windows, and
// the channel's category for it, so that local failures read and exit like the channel's.
struct SystemError {
    KelmOstrel::ErrorCategory category = KelmOstrel::IO_ERROR;
    int code = 0;
    std::string text;
};

// The error of the failed call just made on this thread (errno, or GetLastError).
SystemError lastSystemError();

// The error of this platform code (an errno value, or a Win32 code).
SystemError systemError(int code);

// The error behind an error_code of the standard library (std::filesystem): Win32 codes on
// Windows where the library gives them, otherwise its errno value.
SystemError systemError(const std::error_code& error);

// The category of an errno condition, as the standard library gives it on either platform.
KelmOstrel::ErrorCategory categoryOfCondition(const std::error_code& error);

} // namespace OstrelClient

#endif
