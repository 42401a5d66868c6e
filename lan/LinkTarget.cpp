#include "lan/LinkTarget.h"

namespace KelmOstrel {

bool readLinkTarget(const std::wstring& linkPath, WIN32_FILE_ATTRIBUTE_DATA& target)
{
    // Opened for queries only, sharing everything, so that no one's use of the target is
    // disturbed; the flag lets the open reach a directory too.
    const HANDLE handle = CreateFileW(linkPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!read)
        return false;
    target.dwFileAttributes = information.dwFileAttributes;
    target.ftCreationTime = information.ftCreationTime;
    target.ftLastAccessTime = information.ftLastAccessTime;
    target.ftLastWriteTime = information.ftLastWriteTime;
    target.nFileSizeHigh = information.nFileSizeHigh;
    target.nFileSizeLow = information.nFileSizeLow;
    return true;
}

} // namespace KelmOstrel
