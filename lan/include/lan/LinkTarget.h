#ifndef OSTREL_LAN_LINKTARGET_H
#define OSTREL_LAN_LINKTARGET_H

#include <platform/Win32Api.h>

#include <string>

namespace KelmOstrel {

// The attribute queries report a symbolic link (a reparse point) itself, as Windows does;
// what its target is, how large and how old, only a handle opened through the link tells.
// Fills `target` from that handle; false, leaving it alone, when the target cannot be opened
// (a dangling link, or one whose target is out of reach).
bool readLinkTarget(const std::wstring& linkPath, WIN32_FILE_ATTRIBUTE_DATA& target);

inline bool isLink(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace KelmOstrel

#endif
