#ifndef OSTRELLAN_OSTRELEXCEPTION_H
#define OSTRELLAN_OSTRELEXCEPTION_H

#include <OstrelLAN/ErrorCategory.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <string>

namespace KelmOstrel {

// The one exception type of the channel, thrown by value and caught by reference.
// Its fields and their order are shared with hosts: no base class, no virtual functions.
struct OstrelException {
    ErrorCategory category;
    const char* errorName;       // static text, never null
    Kelm::URI uri;               // the location concerned, resolved where the operation resolved it
    std::int32_t extraCode;      // never set by this channel
    std::string systemMessage;   // the system's own text for the failure
    std::int32_t protocolErrorCode;
    std::int32_t systemErrorCode;
    std::string message;         // the channel's own context
    const char* sourceFile;      // for the engine's own failures; null otherwise
    std::int32_t sourceLine;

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
