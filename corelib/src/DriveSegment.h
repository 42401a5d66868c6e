#ifndef KELM_DRIVESEGMENT_H
#define KELM_DRIVESEGMENT_H

#include "AsciiCase.h"

#include <string>

namespace Kelm {
namespace detail {

// True when `path` holds a whole drive segment ("C:" or the older "C|") starting at
// `at`, i.e. followed by "/" or by the end of the path.
inline bool isDriveSegmentAt(const std::string& path, std::string::size_type at)
{
    if (path.size() < at + 2 || !isAsciiLetter(path[at]) || (path[at + 1] != ':' && path[at + 1] != '|'))
        return false;
    return path.size() == at + 2 || path[at + 2] == '/';
}

// The length of the drive prefix of a path ("/C:" or "C:"), 0 when it has none.
// Dot segments never climb above it, and local paths start with the drive letter.
inline std::string::size_type drivePrefixLength(const std::string& path)
{
    if (!path.empty() && path[0] == '/' && isDriveSegmentAt(path, 1))
        return 3;
    if (isDriveSegmentAt(path, 0))
        return 2;
    return 0;
}

} // namespace detail
} // namespace Kelm

#endif
