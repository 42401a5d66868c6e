/*
 * Converts between UTF-8 text and POSIX paths and compares paths by their text. Comparisons first
 * make both paths absolute and normal, without resolving links, so two routes to one file through
 * a link count as different.
 */
#include "host/LocalPath.h"

#include <Kelm/Transcoder.h>

namespace OstrelClient {

namespace {

// Absolute, without dot segments and without a trailing separator.
std::filesystem::path comparable(const std::filesystem::path& path)
{
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    // A trailing separator leaves an empty file name, so "/a/b/" becomes "/a/b"; the root "/" is
    // kept as it is.
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

} // namespace

const char* localPathSeparators()
{
    return "/";
}

bool isSharePath(const std::string&)
{
    return false;
}

bool isSystemNameSpacePath(const std::string&)
{
    return false;
}

std::string localNameKey(const std::string& utf8Name)
{
    // The name is its own key, so names differing only in case stay distinct.
    return utf8Name;
}

std::filesystem::path localPath(const std::string& utf8)
{
    // UTF-16 first, so that the core library's stand-ins for undecodable bytes become those
    // bytes again.
    return std::filesystem::path(Kelm::Transcoder::asBytes(Kelm::Transcoder::asUTF16(utf8)));
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(path.string()));
}

bool sameLocalPath(const std::filesystem::path& first, const std::filesystem::path& second)
{
    return comparable(first) == comparable(second);
}

bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // For outer "/a", inner "/a/b" gives "b" and "/a" itself gives ".", both accepted; "/ab" gives
    // "../ab" and is refused.
    std::filesystem::path relative = comparable(inner).lexically_relative(comparable(outer));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace OstrelClient
