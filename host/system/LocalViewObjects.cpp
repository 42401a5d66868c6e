/*
 * Answers two questions about paths without throwing: a failed query goes into an error code and
 * comes out as false, so false also covers a path that could not be examined.
 */
#include "host/system/LocalView.h"

namespace OstrelClient {
namespace LocalView {

bool isFolder(const std::filesystem::path& path, bool throughLink)
{
    std::error_code ignored;
    return std::filesystem::is_directory(throughLink ? std::filesystem::status(path, ignored)
                                                     : std::filesystem::symlink_status(path, ignored));
}

bool isSameObject(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

} // namespace LocalView
} // namespace OstrelClient
