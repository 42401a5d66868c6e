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
void readObjectData(const ResolvedLocation& resolved, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (!GetFileAttributesExW(resolved.path.c_str(), GetFileExInfoStandard, &data))
        raiseWin32Error(GetLastError(), resolved.uri, "", kNoCategoryOverride);
    if (isLink(data))
        readLinkTarget(resolved.path, data);
}

} // namespace

void LANNetChannelProcessor::FileNameExists(const Kelm::URI& target, bool& exists, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(target);
    if (GetFileAttributesW(resolved.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        exists = true;
        return;
    }
    // Only "there is no such object" answers false; a refused access or an unreachable
    // server says nothing about existence and is reported as the failure it is.
    const DWORD win32Code = GetLastError();
    const ErrorMapValue* entry = findErrorMapEntry(win32Code);
    if (!entry || entry->category != NOT_FOUND)
        raiseWin32Error(win32Code, resolved.uri, "", kNoCategoryOverride);
    exists = false;
}

void LANNetChannelProcessor::IsDirectory(const Kelm::URI& target, bool& isDirectory, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(target);
    const DWORD attributes = GetFileAttributesW(resolved.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        raiseWin32Error(GetLastError(), resolved.uri, "", kNoCategoryOverride);
    isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void LANNetChannelProcessor::GetFileSize(const Kelm::URI& target, std::uint64_t& size, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(target);
    WIN32_FILE_ATTRIBUTE_DATA data;
    readObjectData(resolved, data);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        raiseError(NOT_A_FILE, resolved.uri, "can't get size for non-file.");
    size = fileSizeOf(data);
}

void LANNetChannelProcessor::GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created,
                                          Kelm::TimeStamp& modified, Kelm::TimeStamp& accessed,
                                          NetChannelListener*, bool)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    readObjectData(resolveLocalPath(target), data);
    created = timeStampOf(data.ftCreationTime);
    modified = timeStampOf(data.ftLastWriteTime);
    accessed = timeStampOf(data.ftLastAccessTime);
}

} // namespace KelmOstrel
