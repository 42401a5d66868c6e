/*
 * Tells whether a name is a link and what it leads to, and resolves the links within a path.
 */
#include "host/system/LocalView.h"

#include "host/LocalFiles.h"
#include "host/system/HeldPathPosix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace OstrelClient {
namespace LocalView {

LinkInfo linkInfo(const std::filesystem::path& path)
{
    LinkInfo info;
    const AtPath at = atPath(path);
    struct stat own;
    if (::fstatat(at.folder, at.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing object is reported as no link; any other failure throws.
        if (errno == ENOENT || errno == ENOTDIR)
            return info;
        throw localError("cannot look at local object", path, std::error_code(errno, std::generic_category()));
    }
    if (!S_ISLNK(own.st_mode))
        return info;
    info.isLink = true;
    struct stat target;
    // Looks again, now through the link. If the target is gone, both flags keep their defaults.
    if (::fstatat(at.folder, at.name.c_str(), &target, 0) == 0) {
        info.removedAsFolder = S_ISDIR(target.st_mode);
        info.leadsToFile = S_ISREG(target.st_mode);
    }
    return info;
}

std::filesystem::path withLinksFollowed(const std::filesystem::path& path)
{
    std::error_code error;
    // The path's end need not exist: missing parts are appended to the resolved ones. An empty
    // result means failure.
    std::filesystem::path followed = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    return error ? std::filesystem::path() : followed;
}

} // namespace LocalView
} // namespace OstrelClient
