/*
 * Turns Win32 codes and standard error codes into a SystemError of category, number and UTF-8
 * text. lastSystemError passes the thread's last error to the int overload, which looks up the
 * category and the message. The error_code overload joins that path for system codes and uses
 * categoryOfCondition for the rest.
 */
#include "host/system/SystemError.h"

#include <Kelm/Transcoder.h>

#include <windows.h>

namespace OstrelClient {

namespace {

// Matches raw numbers, without the mapping to portable conditions, so it can tell apart codes that
// have no such condition. An unlisted code gives IO_ERROR.
KelmOstrel::ErrorCategory categoryOfWin32(DWORD code)
{
    struct Row {
        DWORD code;
        KelmOstrel::ErrorCategory category;
    };
    static const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, KelmOstrel::NOT_FOUND},
        {ERROR_PATH_NOT_FOUND, KelmOstrel::NOT_FOUND},
        {ERROR_BAD_NETPATH, KelmOstrel::NOT_FOUND},
        {ERROR_BAD_NET_NAME, KelmOstrel::NOT_FOUND},
        {ERROR_ACCESS_DENIED, KelmOstrel::PERMISSION_DENIED},
        {ERROR_WRITE_PROTECT, KelmOstrel::PERMISSION_DENIED},
        {ERROR_FILE_EXISTS, KelmOstrel::ALREADY_EXISTS},
        {ERROR_ALREADY_EXISTS, KelmOstrel::ALREADY_EXISTS},
        {ERROR_DIRECTORY, KelmOstrel::NOT_A_DIRECTORY},
        {ERROR_DIR_NOT_EMPTY, KelmOstrel::DIRECTORY_NOT_EMPTY},
        {ERROR_DISK_FULL, KelmOstrel::NO_SPACE},
        {ERROR_HANDLE_DISK_FULL, KelmOstrel::NO_SPACE},
        {ERROR_FILE_TOO_LARGE, KelmOstrel::NO_SPACE},
        {ERROR_INVALID_NAME, KelmOstrel::INVALID_PATH},
        {ERROR_FILENAME_EXCED_RANGE, KelmOstrel::INVALID_PATH},
        {ERROR_BAD_PATHNAME, KelmOstrel::INVALID_PATH},
        {ERROR_TOO_MANY_OPEN_FILES, KelmOstrel::OUT_OF_RESOURCES},
        {ERROR_NOT_ENOUGH_MEMORY, KelmOstrel::OUT_OF_RESOURCES},
        {ERROR_OUTOFMEMORY, KelmOstrel::OUT_OF_RESOURCES},
        {ERROR_SHARING_VIOLATION, KelmOstrel::IN_USE},
        {ERROR_LOCK_VIOLATION, KelmOstrel::IN_USE},
    };
    for (const Row& row : rows)
        if (code == row.code)
            return row.category;
    return KelmOstrel::IO_ERROR;
}

// FormatMessage's text in UTF-8, whatever the code page.
std::string win32Text(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                      | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With no message for the code the text is empty; the category and number still reach the
    // caller.
    if (length == 0 || !text)
        return std::string();
    std::string utf8 = Kelm::Transcoder::asUTF8(std::wstring(text, length));
    LocalFree(text);
    return utf8;
}

} // namespace

SystemError lastSystemError()
{
    // Call this straight after the failing call, since another API call may overwrite the last
    // error.
    return systemError(static_cast<int>(GetLastError()));
}

SystemError systemError(int code)
{
    // The int only carries the DWORD's bits, and this cast restores codes above 0x7FFFFFFF for the
    // lookups.
    DWORD win32 = static_cast<DWORD>(code);
    return SystemError{categoryOfWin32(win32), code, win32Text(win32)};
}

SystemError systemError(const std::error_code& error)
{
    // On Windows the system category holds Win32 numbers. The file_exists that createNew makes is
    // in the generic category, so it skips this branch and ends as ALREADY_EXISTS with number 0.
    if (error.category() == std::system_category())
        return systemError(error.value());
    // What the C library reported by errno alone has no Win32 code to show.
    return SystemError{categoryOfCondition(error), 0, error.message()};
}

} // namespace OstrelClient
