#ifndef OSTREL_LAN_LOCALPATHSEPARATOR_H
#define OSTREL_LAN_LOCALPATHSEPARATOR_H

namespace KelmOstrel {

// The separator of the local paths that the core library gives a file: URI: drive and
// UNC paths on Windows, POSIX paths elsewhere.
//
// kSegmentSeparators: the characters that a single URI path segment may not decode to,
// since the local path would read them as separators and name another object.
// kRemoteHostsHaveLocalPaths: whether file://server/... has a local path (UNC) at all;
// on POSIX "//server/x" would silently read as "/server/x".
// kDriveLettersStartAbsolutePaths: whether a path "C:/x" without a leading "/" is absolute
// (a drive's root); on POSIX "C:" is an ordinary name.
#if defined(_WIN32)
constexpr wchar_t kLocalPathSeparator = L'\\';
constexpr const char* kSegmentSeparators = "/\\";
constexpr bool kRemoteHostsHaveLocalPaths = true;
constexpr bool kDriveLettersStartAbsolutePaths = true;
#else
constexpr wchar_t kLocalPathSeparator = L'/';
constexpr const char* kSegmentSeparators = "/";
constexpr bool kRemoteHostsHaveLocalPaths = false;
constexpr bool kDriveLettersStartAbsolutePaths = false;
#endif

} // namespace KelmOstrel

#endif
