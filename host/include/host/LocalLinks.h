#ifndef OSTREL_HOST_LOCALLINKS_H
#define OSTREL_HOST_LOCALLINKS_H

#include <filesystem>

namespace OstrelClient {

// What the client's walks need to know of a local object without going through it: whether
// it is a link (on Windows any reparse point: symbolic link, junction, mount point) and what
// it leads to. The channel's listing cannot say, so the client looks at the site's objects
// by their local paths.
struct LocalLinkInfo {
    bool isLink = false;
    // Removing or moving it would remove or move what it leads to, not the link: Wine shows a
    // Unix link as a reparse point of no kind, or not at all, and its DeleteFileW,
    // RemoveDirectoryW and MoveFileW act on the target.
    bool removalReachesTarget = false;
    // Removed as a folder: on POSIX when its target is one, on Windows when the link itself
    // is marked as one (as a directory link is, also when it dangles).
    bool removedAsFolder = false;
    // Its target is a regular file, whose data a copy can read through the link.
    bool leadsToFile = false;
};

// The object at `path` seen without following it; a missing object is not a link. Throws
// OstrelException when the object cannot be looked at.
LocalLinkInfo localLinkInfo(const std::filesystem::path& path);

// The absolute path by which the system reaches `path`, the links of every component
// followed; where the object is missing, that of the nearest folder that exists with the
// rest as written. Empty when the system cannot say. For comparisons: on Windows the
// result may be in upper case.
std::filesystem::path withLinksFollowed(const std::filesystem::path& path);

} // namespace OstrelClient

#endif
