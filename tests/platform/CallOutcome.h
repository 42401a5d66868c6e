#ifndef OSTREL_TESTS_PLATFORM_CALLOUTCOME_H
#define OSTREL_TESTS_PLATFORM_CALLOUTCOME_H

// A Win32 call's result as one code, so that tables of cases can compare it with the
// code they expect.

#include "Win32LayerFixture.h"

#include <functional>
#include <string>

namespace OstrelTest {

// Not a Win32 error code: the call succeeded.
constexpr DWORD kSucceeded = 0xFFFFFFFF;

// The Win32 path of a name relative to the test folder.
using PathOf = std::function<std::wstring(const std::string&)>;

inline DWORD outcome(BOOL succeeded)
{
    return succeeded ? kSucceeded : GetLastError();
}

inline DWORD openOutcome(const std::wstring& path, DWORD access, DWORD disposition)
{
    HANDLE file = openFile(path, access, disposition);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return kSucceeded;
}

inline DWORD attributesOutcome(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : kSucceeded;
}

inline DWORD searchOutcome(const std::wstring& pattern)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError();
    FindClose(search);
    return kSucceeded;
}

} // namespace OstrelTest

#endif
