/*
 * Builds the exceptions the channel throws, either from a category alone or from a Win32 code.
 * Both ways strip credentials from the location before anything is stored, and the Win32 way also
 * looks up a category and the system's text.
 */
#include "contract/RaiseError.h"

#include "contract/ErrorMap.h"

#include <platform/Win32Api.h>

namespace KelmOstrel {
namespace {

// Without IGNORE_INSERTS, a text containing %1 would call for arguments, and none are passed.
const DWORD kSystemMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;

// A buffer that FormatMessageA allocated, released on every way out.
class SystemBuffer {
public:
    SystemBuffer() : text(nullptr) {}
    ~SystemBuffer()
    {
        if (text)
            LocalFree(text);
    }
    SystemBuffer(const SystemBuffer&) = delete;
    SystemBuffer& operator=(const SystemBuffer&) = delete;

    LPSTR text;
};

// The system's own text for a Win32 code, trailing line break included; empty when the
// system has none.
std::string systemMessageFor(unsigned long win32Code)
{
    SystemBuffer buffer;
    // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in text, hence the address
    // and the cast.
    const DWORD length = FormatMessageA(kSystemMessageFlags, nullptr, static_cast<DWORD>(win32Code), 0,
                                        reinterpret_cast<LPSTR>(&buffer.text), 0, nullptr);
    if (length == 0 || buffer.text == nullptr)
        return std::string();
    return std::string(buffer.text, length);
}

} // namespace

void raiseError(ErrorCategory category, const Kelm::URI& uri, const char* message)
{
    OstrelException error(category);
    error.uri = withoutCredentials(uri);
    error.message = message ? message : "";
    throw error;
}

void raiseWin32Error(unsigned long win32Code, const Kelm::URI& uri, const std::string& message,
                     ErrorCategory categoryOverride)
{
    OstrelException error(UNKNOWN_ERROR);
    // An override skips the map, so errorName stays empty; ERROR_ACCESS_DENIED (5) overridden with
    // NOT_A_FILE still reports 5 in both code fields.
    if (categoryOverride != kNoCategoryOverride) {
        error.category = categoryOverride;
    } else if (const ErrorMapValue* entry = findErrorMapEntry(win32Code)) {
        error.category = static_cast<ErrorCategory>(entry->category);
        error.errorName = entry->errorName ? entry->errorName : "";
    }
    error.uri = withoutCredentials(uri);
    error.protocolErrorCode = static_cast<std::int32_t>(win32Code);
    error.systemErrorCode = static_cast<std::int32_t>(win32Code);
    error.systemMessage = systemMessageFor(win32Code);
    // Uses the stripped error.uri, since the caller's uri could put a password into the text.
    error.message = message.empty() ? "Path was: " + error.uri.ToString(false) : message;
    throw error;
}

} // namespace KelmOstrel
