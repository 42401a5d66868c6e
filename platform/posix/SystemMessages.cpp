// FormatMessageA for system messages, and LocalFree for the buffers it allocates.
//
// A code that came from an errno on this thread reads as that errno's text from the
// system; any other known code as Windows words it. Every text ends with "\r\n", as the
// system's texts do. Inserts are never expanded: none of these texts has one to fill.
#include "LastError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace KelmOstrel {
namespace Posix {

namespace {

struct SystemMessage {
    DWORD win32Code;
    const char* text;
};

// Every code of the project's list, with the text Windows gives it (nullptr where it has none).
constexpr SystemMessage kSystemMessages[] = {
#define OSTREL_WIN32_ERROR(name, number, category, text) {name, text},
#include <platform/Win32ErrorList.def>
};

constexpr char kLineBreak[] = "\r\n";
constexpr std::size_t kLineBreakLength = sizeof kLineBreak - 1;

const char* fixedText(DWORD win32Code)
{
    for (const SystemMessage& message : kSystemMessages)
        if (message.win32Code == win32Code)
            return message.text;
    return nullptr;
}

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills the buffer).
[[maybe_unused]] const char* errnoText(char* result, const char*)
{
    return result;
}

[[maybe_unused]] const char* errnoText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// Only FORMAT_MESSAGE_FROM_SYSTEM; the language is the system's.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                            va_list*)
{
    const DWORD unsupportedSources = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & unsupportedSources) || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char errnoBuffer[256];
    const char* text = nullptr;
    int errorNumber = 0;
    if (errnoBehind(dwMessageId, errorNumber))
        text = errnoText(strerror_r(errorNumber, errnoBuffer, sizeof errnoBuffer), errnoBuffer);
    if (!text)
        text = fixedText(dwMessageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::size_t textLength = std::strlen(text);
    const std::size_t length = textLength + kLineBreakLength;
    char* destination;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // nSize is then the least number of bytes to allocate.
        const std::size_t capacity = length + 1 > nSize ? length + 1 : nSize;
        destination = static_cast<char*>(std::malloc(capacity));
        if (!destination) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<char**>(lpBuffer) = destination;
    } else {
        if (nSize < length + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        destination = lpBuffer;
    }
    std::memcpy(destination, text, textLength);
    std::memcpy(destination + textLength, kLineBreak, kLineBreakLength + 1);
    return static_cast<DWORD>(length);
}

// Only buffers that FormatMessageA allocated come here.
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
