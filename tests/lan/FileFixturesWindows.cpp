/*
 * Windows side of the test fixtures: it sets file times and holds files open through Win32
 * handles, and hands failed calls to checkSystemCall. The remaining functions return fixed answers
 * that the tests use to choose their expectations.
 */
#include "FileFixtures.h"
#include "support/SystemCall.h"

#include <windows.h>

#include <string>

namespace OstrelTest {

namespace {

FILETIME fileTimeOf(std::int64_t value)
{
    FILETIME time;
    // The value is cut into two 32-bit halves: kFileTime2000, 0x01BF53EB256D4000, gives low
    // 0x256D4000 and high 0x01BF53EB.
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
    return time;
}

} // namespace

void setFileTimes(const std::filesystem::path& path, std::int64_t lastWrite, std::int64_t lastAccess)
{
    // Backup semantics let CreateFileW open directories too, and asking only for attribute writing
    // also works on read-only files.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    checkSystemCall(file != INVALID_HANDLE_VALUE, "CreateFileW");
    const FILETIME write = fileTimeOf(lastWrite);
    const FILETIME access = fileTimeOf(lastAccess);
    const bool set = SetFileTime(file, nullptr, &access, &write) != 0;
    // Closed before the result is checked, so a failed SetFileTime leaves no handle open.
    CloseHandle(file);
    checkSystemCall(set, "SetFileTime");
}

UnsharedOpen::UnsharedOpen(const std::filesystem::path& path, bool sharesReadAndWrite)
{
    // With 0, later opens fail while the handle lives; otherwise only deleting and renaming are
    // refused.
    const DWORD share = sharesReadAndWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    checkSystemCall(file != INVALID_HANDLE_VALUE, "CreateFileW");
    handle = file;
}

UnsharedOpen::~UnsharedOpen()
{
    CloseHandle(handle);
}

bool namesIgnoreCase()
{
    return true;
}

const char* malformedFileName()
{
    return "bad%3Cname%3E";
}

std::vector<std::string> systemSpecificAwkwardNames()
{
    return {};
}

} // namespace OstrelTest
