// Queries on an open handle: size, type, and the identity and status of the file.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "Handles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

using namespace KelmOstrel::Posix;

namespace {

DWORD reportSize(std::uint64_t size, LPDWORD lpFileSizeHigh)
{
    DWORD high, low;
    splitSize(size, high, low);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = high;
    // A size whose low part is all ones is no failure; callers tell the two apart by the code.
    if (low == INVALID_FILE_SIZE)
        SetLastError(NO_ERROR);
    return low;
}

} // namespace

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return INVALID_FILE_SIZE;
    FileStatus status;
    if (const int statusError = readOpenFileStatus(file->fd, file->hiddenName, status)) {
        failFromErrno(statusError);
        return INVALID_FILE_SIZE;
    }
    return reportSize(status.size, lpFileSizeHigh);
}

DWORD WINAPI GetFileSizeAtOpen(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return INVALID_FILE_SIZE;
    if (!file->sizeAtOpenKnown)
        return GetFileSize(hFile, lpFileSizeHigh);
    return reportSize(file->sizeAtOpen, lpFileSizeHigh);
}

DWORD WINAPI GetFileType(HANDLE hFile)
{
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return FILE_TYPE_UNKNOWN;
    struct stat status;
    if (::fstat(file->fd, &status) != 0) {
        failFromErrno(errno);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(NO_ERROR);
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISBLK(status.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(status.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// The volume serial number and file index identify the object: equal for two handles
// exactly when they reach the same file, whatever names led to it.
BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation)
{
    OpenFile* file = openFileOf(hFile);
    if (!file)
        return FALSE;
    if (!lpFileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FileStatus status;
    if (const int statusError = readOpenFileStatus(file->fd, file->hiddenName, status)) {
        failFromErrno(statusError);
        return FALSE;
    }
    if (file->linkToDirectory)
        status.attributes = (status.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) | FILE_ATTRIBUTE_DIRECTORY;
    BY_HANDLE_FILE_INFORMATION& information = *lpFileInformation;
    information.dwFileAttributes = status.attributes;
    information.ftCreationTime = status.creationTime;
    information.ftLastAccessTime = status.lastAccessTime;
    information.ftLastWriteTime = status.lastWriteTime;
    information.dwVolumeSerialNumber = status.volume;
    splitSize(status.size, information.nFileSizeHigh, information.nFileSizeLow);
    information.nNumberOfLinks = status.links;
    splitSize(status.inode, information.nFileIndexHigh, information.nFileIndexLow);
    return TRUE;
}
