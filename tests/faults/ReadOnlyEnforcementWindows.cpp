#include "ReadOnlyEnforcement.h"

#include "ChildReport.h"

#include <windows.h>

namespace OstrelTest {

void makeReadOnly(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    ::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

bool isReadOnly(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string runWhereReadOnlyIsEnforced(const std::filesystem::path& readOnlyFile,
                                       const std::function<std::string()>& body)
{
    const HANDLE handle = ::CreateFileW(readOnlyFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return skipReport("this system lets this process write a read-only file (Wine running as root does)");
    }
    return body();
}

} // namespace OstrelTest
