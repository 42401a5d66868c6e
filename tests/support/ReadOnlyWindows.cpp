#include "support/ReadOnly.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

namespace {

void check(bool succeeded, const char* what)
{
    if (!succeeded)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(GetLastError()));
}

} // namespace

void setReadOnly(const std::filesystem::path& path, bool readOnly)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES, "GetFileAttributesW");
    const DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    check(SetFileAttributesW(path.c_str(), changed) != 0, "SetFileAttributesW");
}

bool isReadOnly(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES, "GetFileAttributesW");
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool readOnlyIsEnforced(const std::filesystem::path& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(file);
    return false;
}

} // namespace OstrelTest
