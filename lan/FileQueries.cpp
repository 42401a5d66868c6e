#include "lan/LANNetChannelProcessor.h"

#include "contract/ErrorMap.h"
#include "contract/RaiseError.h"
#include "lan/LinkTarget.h"

#include <platform/Win32Api.h>

#include <cstdint>

namespace KelmOstrel {

namespace {

std::uint64_t fileSizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Windows file times go to the host unconverted: 100 ns units since 1601-01-01 UTC.
Kelm::TimeStamp timeStampOf(const FILETIME& time)
{
    return Kelm::TimeStamp(static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32)
                                                     | time.dwLowDateTime));
}

// Size and times of a link are its target's, where the target can be reached, since its
// data is the target's: a dangling link answers with its own.
void readObjectData(const std::wstring& path, const Kelm::URI& work, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        raiseWin32Error(GetLastError(), work, "", kNoCategoryOverride);
    if (isLink(data))
        readLinkTarget(path, data);
}

} // namespace

void LANNetChannelProcessor::FileNameExists(const Kelm::URI& target, bool& exists, NetChannelListener*, bool)
{
    Kelm::URI work(target);
    const std::wstring path = resolveLocalPath(work);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        exists = true;
        return;
    }
    // Only "there is no such object" answers false; a refused access or an unreachable
    // server says nothing about existence and is reported as the failure it is.
    const DWORD win32Code = GetLastError();
    const ErrorMapValue* entry = findErrorMapEntry(win32Code);
    if (!entry || entry->category != NOT_FOUND)
        raiseWin32Error(win32Code, work, "", kNoCategoryOverride);
    exists = false;
}

void LANNetChannelProcessor::IsDirectory(const Kelm::URI& target, bool& isDirectory, NetChannelListener*, bool)
{
    Kelm::URI work(target);
    const std::wstring path = resolveLocalPath(work);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        raiseWin32Error(GetLastError(), work, "", kNoCategoryOverride);
    isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void LANNetChannelProcessor::GetFileSize(const Kelm::URI& target, std::uint64_t& size, NetChannelListener*, bool)
{
    Kelm::URI work(target);
    const std::wstring path = resolveLocalPath(work);
    WIN32_FILE_ATTRIBUTE_DATA data;
    readObjectData(path, work, data);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        raiseError(NOT_A_FILE, work, "can't get size for non-file.");
    size = fileSizeOf(data);
}

void LANNetChannelProcessor::GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created,
                                          Kelm::TimeStamp& modified, Kelm::TimeStamp& accessed,
                                          NetChannelListener*, bool)
{
    Kelm::URI work(target);
    const std::wstring path = resolveLocalPath(work);
    WIN32_FILE_ATTRIBUTE_DATA data;
    readObjectData(path, work, data);
    created = timeStampOf(data.ftCreationTime);
    modified = timeStampOf(data.ftLastWriteTime);
    accessed = timeStampOf(data.ftLastAccessTime);
}

} // namespace KelmOstrel
