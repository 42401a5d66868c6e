/*
 * Renames relative to the folders that atPath() gives for both paths, and returns a failure as an
 * error code.
 */
#include "host/system/LocalRename.h"

#include "host/system/HeldPathPosix.h"

#include <stdio.h>

#include <cerrno>

namespace OstrelClient {

std::error_code renameLocal(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const AtPath source = atPath(from);
    const AtPath destination = atPath(to);
    // An existing file of the destination's name is replaced.
    if (::renameat(source.folder, source.name.c_str(), destination.folder, destination.name.c_str()) == 0)
        return std::error_code();
    return std::error_code(errno, std::generic_category());
}

} // namespace OstrelClient
