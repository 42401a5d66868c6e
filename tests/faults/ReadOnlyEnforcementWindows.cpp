#include "ReadOnlyEnforcement.h"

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

std::string runWhereReadOnlyIsEnforced(const std::function<std::string()>& body)
{
    return body();
}

} // namespace OstrelTest
