#ifndef OSTRELLAN_OSTRELEXCEPTION_H
#define OSTRELLAN_OSTRELEXCEPTION_H

#include <OstrelLAN/ErrorCategory.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <string>

namespace KelmOstrel {

/// The one exception type of the channel, thrown by value and caught by reference
/// (`catch (const KelmOstrel::OstrelException& error)`). Every operation of NetChannel
/// reports every failure this way; what each throws and when is written beside it there.
/// Its fields and their order are shared with hosts: no base class, no virtual functions.
struct OstrelException {
    ErrorCategory category;      ///< what went wrong; errorCategoryName gives its name
    const char* errorName;       ///< static text, never null: the failure's own name where the
                                 ///< channel has one ("PATH_TOO_LONG", ...), otherwise empty
    Kelm::URI uri;               ///< the location concerned, resolved where the operation
                                 ///< resolved it, without credentials; empty where none
    std::int32_t extraCode;      ///< never set by this channel
    std::string systemMessage;   ///< the system's own text for the failure's code, with its
                                 ///< line break; empty where the system gave no code
    std::int32_t protocolErrorCode; ///< the Win32 code of a failed file call (errno when a
                                    ///< channel's worker thread, lock or condition could not
                                    ///< be made), or 0
    std::int32_t systemErrorCode;   ///< the same Win32 code, or 0
    std::string message;         ///< the channel's own context, such as the path it worked on
    const char* sourceFile;      ///< static text: the module's source file that raised one of
                                 ///< the engine's own failures, null for every other. The
                                 ///< engine's are the refusals (NOT_CONNECTED, ALREADY_CONNECTED,
                                 ///< BUSY, INVALID_ARGUMENT), ABORTED after an abort, a failure
                                 ///< of the thread library (UNKNOWN_ERROR), and what the worker
                                 ///< makes of an exception of another type (OUT_OF_RESOURCES for
                                 ///< std::bad_alloc, UNKNOWN_ERROR for the rest). A failure of
                                 ///< the file system (ABORTED from its code too), of the host's
                                 ///< stream or of a location check has none.
    std::int32_t sourceLine;     ///< the line in sourceFile, or 0

    explicit OstrelException(ErrorCategory category)
        : category(category), errorName(""), uri(), extraCode(0), systemMessage(),
          protocolErrorCode(0), systemErrorCode(0), message(), sourceFile(nullptr), sourceLine(0)
    {
    }
    OstrelException(const OstrelException&) = default;
    OstrelException& operator=(const OstrelException&) = default;
    ~OstrelException() = default;
};

} // namespace KelmOstrel

#endif
