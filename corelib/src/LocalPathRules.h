#ifndef KELM_LOCALPATHRULES_H
#define KELM_LOCALPATHRULES_H

namespace Kelm {
namespace detail {

// What this system's local paths are, as data. Defined once per system beside that system's
// GetLocalPath (LocalPathPosix.cpp, LocalPathWindows.cpp).
struct LocalPathRules {
    // The separator GetLocalPath writes.
    wchar_t separator;
    // The characters that a single URI path segment may not decode to, since the local path
    // would read them as separators and name another object.
    const char* segmentSeparators;
    // Whether file://server/... has a local path (UNC) at all.
    bool remoteHostsHaveLocalPaths;
    // Whether a path "C:/x" without a leading "/" is absolute (a drive's root); on POSIX "C:"
    // is an ordinary name.
    bool driveLettersStartAbsolutePaths;
    // Whether a leading drive segment of a file: URI is a root that "../" never climbs above;
    // on POSIX "/C:" is an ordinary folder name and dot segments follow RFC 3986 exactly.
    bool driveSegmentsAreRoots;
    // Whether a share at the start of a file: URI ("/share" of file://server/share/,
    // "//server/share" of file:////server/share/) is such a root too, as \\server\share is on
    // Windows; POSIX has no UNC paths: there the first has no local path and the second is
    // "/server/share", with RFC 3986's dot segments.
    bool sharesAreRoots;
    // Whether a path with one leading separator ("\x") starts at the root of whichever drive is
    // current, so that it is not absolute; on POSIX "/x" is absolute.
    bool rootsNeedADrive;
    // Whether "\\.\" and "\\?\" start the system's device and unparsed name spaces rather than
    // a server's name.
    bool systemNameSpacesExist;
};

extern const LocalPathRules kLocalPathRules;

} // namespace detail
} // namespace Kelm

#endif
