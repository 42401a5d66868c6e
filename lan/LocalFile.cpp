#include "lan/LocalFile.h"

#include "contract/RaiseError.h"
#include "lan/LANNetChannelProcessor.h"

#include <platform/SizeAtOpen.h>

#include <string>
#include <utility>

namespace KelmOstrel {

namespace {

struct OpenParameters {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

OpenParameters openParameters(LocalFile::OpenMode mode, bool exclusive)
{
    if (mode == LocalFile::OpenRead)
        return OpenParameters{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
    // DELETE, so that a failed transfer can delete the file through this very handle. Not
    // sharing delete access keeps others from renaming or deleting it while it is written.
    if (!exclusive)
        return OpenParameters{GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS};
    return OpenParameters{GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW};
}

// Which object a handle reaches, whatever name led to it: texts cannot tell "./a", "A"
// on a case-blind volume, or a hard link from "a", but the volume and file index can.
struct FileIdentity {
    DWORD volumeSerialNumber = 0;
    DWORD fileIndexHigh = 0;
    DWORD fileIndexLow = 0;
    DWORD attributes = 0;

    bool sameObjectAs(const FileIdentity& other) const
    {
        return volumeSerialNumber == other.volumeSerialNumber && fileIndexHigh == other.fileIndexHigh
            && fileIndexLow == other.fileIndexLow;
    }
};

bool readHandleIdentity(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    identity.volumeSerialNumber = information.dwVolumeSerialNumber;
    identity.fileIndexHigh = information.nFileIndexHigh;
    identity.fileIndexLow = information.nFileIndexLow;
    identity.attributes = information.dwFileAttributes;
    return true;
}

// Opens for query only, so that neither the object nor anyone else's use of it is disturbed;
// the flag lets the open reach a directory too.
bool readPathIdentity(const std::wstring& path, FileIdentity& identity)
{
    HANDLE query = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (query == INVALID_HANDLE_VALUE)
        return false;
    const bool known = readHandleIdentity(query, identity);
    CloseHandle(query);
    return known;
}

// Only a regular file can be one that this transfer created or truncated; a device, a
// pipe or a directory reached through the path is never ours to delete.
bool isRegularFile(HANDLE handle, FileIdentity& identity)
{
    return GetFileType(handle) == FILE_TYPE_DISK && readHandleIdentity(handle, identity)
        && (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool markForDeletion(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// For a file whose own handle could not be marked: a new handle on its path is marked
// instead, once it is proven to reach the very object that was written.
void markThroughNewHandle(const std::wstring& path, const FileIdentity& written)
{
    HANDLE reopened = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (reopened == INVALID_HANDLE_VALUE)
        return;
    FileIdentity found;
    if (isRegularFile(reopened, found) && found.sameObjectAs(written))
        markForDeletion(reopened);
    CloseHandle(reopened);
}

} // namespace

LocalFile::LocalFile(LANNetChannelProcessor& processor, Kelm::URI fileUri, OpenMode mode, bool exclusive,
                     const LocalFile* distinctFrom)
    : location(processor.resolveLocalPath(std::move(fileUri))), deleteOnClose(false), handle(INVALID_HANDLE_VALUE)
{
    const OpenParameters open = openParameters(mode, exclusive);
    // A file created here is new and so no other file: a copy onto a name that nothing holds
    // yet needs no comparison with its source. Any failure of this try changes nothing.
    if (distinctFrom && open.disposition == CREATE_ALWAYS)
        handle = CreateFileW(location.path.c_str(), open.access, open.share, nullptr, CREATE_NEW,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        return;

    if (distinctFrom) {
        // Opening for writing empties the file, so a copy onto its own source would lose it.
        FileIdentity source, target;
        if (readHandleIdentity(distinctFrom->handle, source) && readPathIdentity(location.path, target)
            && source.sameObjectAs(target))
            raiseError(INVALID_ARGUMENT, location.uri, "Source and destination are the same file.");
    }

    handle = CreateFileW(location.path.c_str(), open.access, open.share, nullptr, open.disposition,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A file that someone else holds open without delete sharing, or a share that grants
    // writing but not deleting, refuses DELETE access alone; such a file is written all the
    // same, and a failure that cannot delete it says so. Nothing was created or truncated yet.
    if (handle == INVALID_HANDLE_VALUE && (open.access & DELETE) != 0) {
        const DWORD refusal = GetLastError();
        if (refusal == ERROR_SHARING_VIOLATION || refusal == ERROR_ACCESS_DENIED)
            handle = CreateFileW(location.path.c_str(), open.access & ~static_cast<DWORD>(DELETE), open.share, nullptr,
                                 open.disposition, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, location.uri, "", isDirectoryForFileOp(win32Code, location.path.c_str()));
    }
}

LocalFile::~LocalFile()
{
    Close();
}

bool LocalFile::Close()
{
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    FileIdentity written;
    const bool removable = deleteOnClose && isRegularFile(handle, written);
    const bool marked = removable && markForDeletion(handle);
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    if (!removable)
        return true;
    // Some file systems refuse to delete through a handle, or to delete a file still open:
    // by now it is closed.
    if (!marked)
        markThroughNewHandle(location.path, written);
    FileIdentity current;
    return !(readPathIdentity(location.path, current) && current.sameObjectAs(written));
}

const Kelm::URI& LocalFile::Uri() const
{
    return location.uri;
}

void LocalFile::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead)
{
    DWORD transferred = 0;
    if (!ReadFile(handle, buffer, count, &transferred, nullptr))
        raiseWin32Error(GetLastError(), location.uri, "", kNoCategoryOverride);
    bytesRead = transferred;
}

void LocalFile::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten)
{
    DWORD transferred = 0;
    if (!WriteFile(handle, buffer, count, &transferred, nullptr))
        raiseWin32Error(GetLastError(), location.uri, "", kNoCategoryOverride);
    bytesWritten = transferred;
}

std::uint64_t LocalFile::Size() const
{
    DWORD high = 0;
    const DWORD low = fileSizeAtOpen(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return kSizeUnknown;
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

void LocalFile::SetDeleteOnClose(bool deleteWhenClosed)
{
    deleteOnClose = deleteWhenClosed;
}

} // namespace KelmOstrel
