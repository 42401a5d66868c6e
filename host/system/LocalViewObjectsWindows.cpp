#include "host/system/LocalView.h"

#include <windows.h>

#include <vector>

namespace OstrelClient {
namespace LocalView {

namespace {

// The system turns a name that it keeps for a device (NUL, CON, COM1, also "nul.txt") into
// its device path, whatever folder it is written in.
bool namesReservedDevice(const std::filesystem::path& path)
{
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    return length >= 4 && length < full.size() && std::wstring(full.data(), 4) == L"\\\\.\\";
}

} // namespace

const char* specialObjectKind(const std::filesystem::path& path, bool throughLink)
{
    if (namesReservedDevice(path))
        return "a device";
    // Opened for no access at all: only asked what it is. Wine shows a Unix pipe and a Unix
    // device this way (their attributes it cannot read).
    HANDLE object = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | (throughLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (object == INVALID_HANDLE_VALUE)
        return nullptr;
    const DWORD type = GetFileType(object);
    CloseHandle(object);
    if (type == FILE_TYPE_PIPE)
        return "a pipe";
    if (type == FILE_TYPE_CHAR)
        return "a device";
    return nullptr;
}

bool objectExists(const std::filesystem::path& path, bool& exists)
{
    exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const DWORD code = exists ? NO_ERROR : GetLastError();
    return exists || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool fileState(const std::filesystem::path& path, FileState& state)
{
    // Through a link, as the channel reads it: the object's own attributes are the link's.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = openFileState(reinterpret_cast<std::intptr_t>(file), state);
    CloseHandle(file);
    return known;
}

bool isReadOnlyFile(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::error_code writeRefusal(const std::filesystem::path& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return std::error_code();
    }
    const DWORD refusal = GetLastError();
    // Only a refusal counts; anything else (a name that went away, a sharing violation) the
    // replacement meets itself.
    if (refusal == ERROR_ACCESS_DENIED || refusal == ERROR_WRITE_PROTECT)
        return std::error_code(static_cast<int>(refusal), std::system_category());
    return std::error_code();
}

} // namespace LocalView
} // namespace OstrelClient
