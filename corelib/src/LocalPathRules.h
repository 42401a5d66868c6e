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
