#include "host/system/LocalView.h"

#include "host/LocalFiles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace OstrelClient {
namespace LocalView {

namespace {

std::error_code lastWin32Error()
{
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// The reparse tag of the object itself, from its directory entry.
DWORD reparseTag(const std::filesystem::path& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

// The path by which the system reaches the object, upper case; empty when it cannot be
// opened. Asked not to follow a link, the object is the link itself; a link that the system
// follows although it was asked not to shows here as the target's path.
std::wstring finalPath(const std::filesystem::path& path, DWORD linkFlag = FILE_FLAG_OPEN_REPARSE_POINT)
{
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | linkFlag, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::vector<wchar_t> text(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), 0);
    if (length >= text.size()) {
        text.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), 0);
    }
    CloseHandle(handle);
    if (length == 0 || length >= text.size())
        return std::wstring();
    std::wstring result(text.data(), length);
    while (!result.empty() && result.back() == L'\\')
        result.pop_back();
    if (!result.empty())
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

// Whether the object is reached elsewhere than in its folder: Wine follows a Unix link to a
// file without showing it as a reparse point.
bool reachedElsewhere(const std::filesystem::path& path)
{
    std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    if (!absolute.has_filename() || absolute == absolute.root_path())
        return false;
    std::wstring folder = finalPath(absolute.parent_path());
    std::wstring object = finalPath(absolute);
    if (folder.empty() || object.empty())
        return false;
    std::wstring expected = folder + L"\\" + absolute.filename().wstring();
    CharUpperBuffW(&expected[0], static_cast<DWORD>(expected.size()));
    return object != expected;
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\server\share" as "\\server\share", the forms that the
// final path of a handle takes.
std::wstring withoutLongPathPrefix(const std::wstring& path)
{
    static const std::wstring kLongUnc = L"\\\\?\\UNC\\";
    static const std::wstring kLong = L"\\\\?\\";
    if (path.compare(0, kLongUnc.size(), kLongUnc) == 0)
        return L"\\\\" + path.substr(kLongUnc.size());
    if (path.compare(0, kLong.size(), kLong) == 0)
        return path.substr(kLong.size());
    return path;
}

} // namespace

std::filesystem::path withLinksFollowed(const std::filesystem::path& path)
{
    std::filesystem::path existing = std::filesystem::absolute(path).lexically_normal();
    if (!existing.has_filename() && existing.has_relative_path())
        existing = existing.parent_path();
    std::filesystem::path rest;
    while (GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!existing.has_relative_path())
            return std::filesystem::path();
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    std::wstring reached = finalPath(existing, 0);
    if (reached.empty())
        return std::filesystem::path();
    std::filesystem::path followed(withoutLongPathPrefix(reached));
    return rest.empty() ? followed : followed / rest;
}

LinkInfo linkInfo(const std::filesystem::path& path)
{
    LinkInfo info;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (isMissing(code))
            return info;
        SetLastError(code);
        throw localError("cannot look at local object", path, lastWin32Error());
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.isLink = true;
        info.removedAsFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Windows removes a symbolic link or a junction itself; a reparse point without a
        // tag is what Wine makes of a Unix link, which it follows when removing.
        DWORD tag = reparseTag(path);
        info.removalReachesTarget = tag == 0;
    } else if (reachedElsewhere(path)) {
        info.isLink = true;
        info.removalReachesTarget = true;
    } else {
        return info;
    }
    // The target's own kind, through the link.
    HANDLE target = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION details;
        if (GetFileInformationByHandle(target, &details))
            info.leadsToFile = (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        CloseHandle(target);
    }
    return info;
}

} // namespace LocalView
} // namespace OstrelClient
