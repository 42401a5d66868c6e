/*
 * Converts between UTF-8 text and paths by passing the bytes through unchanged.
 */
#include "support/NativePath.h"

namespace OstrelTest {

std::filesystem::path nativePath(const std::string& utf8)
{
    return std::filesystem::path(utf8);
}

std::string utf8Path(const std::filesystem::path& path)
{
    return path.string();
}

} // namespace OstrelTest
