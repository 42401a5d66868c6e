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
// kSystemNameSpacesExist: whether "\\.\" and "\\?\" start the system's device and
// unparsed name spaces rather than a server's name.
// kRootsNeedADrive: whether a path with one leading separator ("\x") starts at the root of
// whichever drive is current, so that it is not absolute; on POSIX "/x" is absolute.
#if defined(_WIN32)
constexpr wchar_t kLocalPathSeparator = L'\\';
constexpr const char* kSegmentSeparators = "/\\";
constexpr bool kRemoteHostsHaveLocalPaths = true;
constexpr bool kDriveLettersStartAbsolutePaths = true;
constexpr bool kRootsNeedADrive = true;
constexpr bool kSystemNameSpacesExist = true;
#else
constexpr wchar_t kLocalPathSeparator = L'/';
constexpr const char* kSegmentSeparators = "/";
constexpr bool kRemoteHostsHaveLocalPaths = false;
constexpr bool kDriveLettersStartAbsolutePaths = false;
constexpr bool kRootsNeedADrive = false;
constexpr bool kSystemNameSpacesExist = false;
#endif

} // namespace KelmOstrel

#endif
