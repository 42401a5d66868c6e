// Test helpers by kernel32's own means.
#include "Win32LayerFixture.h"
#include "support/SystemCall.h"

#include <winioctl.h>

namespace OstrelTest {

const bool kPosixLayer = false;
const wchar_t kWin32Separator = L'\\';

std::wstring win32Path(const std::filesystem::path& path)
{
    std::filesystem::path preferred = path;
    preferred.make_preferred();
    return preferred.wstring();
}

void setLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    checkSystemCall(file != INVALID_HANDLE_VALUE, "CreateFileW");
    FILETIME write;
    write.dwLowDateTime = static_cast<DWORD>(fileTime & 0xFFFFFFFFu);
    write.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    const bool set = SetFileTime(file, nullptr, nullptr, &write) != 0;
    CloseHandle(file);
    checkSystemCall(set, "SetFileTime");
}

std::optional<std::filesystem::path> folderOnAnotherFileSystem(const std::filesystem::path&)
{
    // Wine's drive Z: is the Unix root, and /dev/shm is a memory file system there.
    if (!runningUnderWine())
        return std::nullopt;
    const std::filesystem::path shm = L"Z:\\dev\\shm";
    std::error_code error;
    if (!std::filesystem::is_directory(shm, error))
        return std::nullopt;
    return shm;
}

std::optional<std::wstring> fullDevicePath()
{
    if (!runningUnderWine())
        return std::nullopt;
    return std::wstring(L"Z:\\dev\\full");
}

std::optional<std::string> makeListableButNotSearchable(const std::filesystem::path&, const std::filesystem::path&)
{
    // Every account may pass through folders (the traverse check is bypassed by default),
    // and Wine leaves access to the host user, who owns every file here.
    return std::string("a folder whose names may be read but whose entries may not be reached takes an "
                       "account that Windows refuses traversal, which this run has not");
}

} // namespace OstrelTest
