/*
 * Sets and reads the read-only attribute, and finds out by a real open whether it keeps this
 * process from writing.
 */
#include "support/ReadOnly.h"
#include "support/SystemCall.h"

#include <windows.h>

namespace OstrelTest {

void setReadOnly(const std::filesystem::path& path, bool readOnly)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    checkSystemCall(attributes != INVALID_FILE_ATTRIBUTES, "GetFileAttributesW");
    // Changes one bit and carries the others over, since SetFileAttributesW replaces the whole
    // set.
    const DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    checkSystemCall(SetFileAttributesW(path.c_str(), changed) != 0, "SetFileAttributesW");
}

bool isReadOnly(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Must come before the bit test: the failure value has every bit set, so a missing file would
    // read as read-only.
    checkSystemCall(attributes != INVALID_FILE_ATTRIBUTES, "GetFileAttributesW");
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool readOnlyIsEnforced(const std::filesystem::path& path)
{
    // OPEN_EXISTING leaves the content alone, and the share mode tolerates handles already open
    // for reading or writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(file);
    return false;
}

} // namespace OstrelTest
