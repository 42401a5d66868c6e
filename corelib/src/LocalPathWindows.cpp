#include <Kelm/LocalPathPolicy.h>
#include <Kelm/URI.h>

#include "AsciiCase.h"
#include "DriveSegment.h"
#include "LocalPathRules.h"

#include <algorithm>

namespace Kelm {

namespace {

// Characters a path may hold as they are; everything else is percent-encoded.
constexpr const char* kPathKeeps = "/!$&'()*+,;=:@";
// A server name keeps only what a registered name may hold.
constexpr const char* kHostKeeps = "!$&'()*+,;=";

// Slashes turn into backslashes before decoding, so an encoded "%2F" stays what it was.
std::string withBackslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

namespace detail {

// Drive and UNC paths: both slashes separate, "C:/" is a root, a host is a server, and the
// device and unparsed name spaces of the system exist.
const LocalPathRules kLocalPathRules = {L'\\', "/\\", true, true, true, true, true, true};

} // namespace detail

// Drive form "C:\a" from "/C:/a" (also "C:/a" and the older "C|"), UNC form
// "\\server\share\x" from a host other than "localhost" or from "////server/share/x".
std::string URI::GetLocalPath() const
{
    const std::string decodedHost = Decode(host);
    if (LocalPathPolicy::isLocalHost(decodedHost)) {
        std::string local = path;
        const std::string::size_type drive = detail::drivePrefixLength(local);
        if (drive == 3)
            local.erase(0, 1);
        if (drive != 0)
            local[1] = ':';
        // A drive-relative "C:x" (no slash after the colon) passes through as it is.
        return Decode(withBackslashes(local));
    }
    std::string share = path;
    if (!share.empty() && share[0] != '/')
        share.insert(0, "/");
    return "\\\\" + decodedHost + Decode(withBackslashes(share));
}

// Both slashes separate on Windows; the URI always uses "/".
URI URI::FromLocalPath(const std::string& localPath)
{
    std::string local = localPath;
    std::replace(local.begin(), local.end(), '\\', '/');

    URI uri;
    uri.scheme = "file";
    if (local.compare(0, 2, "//") == 0) {
        const std::string::size_type shareStart = local.find('/', 2);
        const std::string server = local.substr(2, shareStart == std::string::npos ? std::string::npos : shareStart - 2);
        uri.authorityPresent = true;
        if (LocalPathPolicy::isLocalHost(server)) {
            // As a host, "localhost" or nothing would mean this machine: keep it in the path.
            uri.path = Encode(local, kPathKeeps);
        } else {
            uri.host = Encode(server, kHostKeeps);
            uri.path = shareStart == std::string::npos ? "" : Encode(local.substr(shareStart), kPathKeeps);
        }
    } else if (local.size() >= 2 && detail::isAsciiLetter(local[0]) && local[1] == ':') {
        const std::string rest = Encode(local.substr(2), kPathKeeps);
        if (local.size() == 2 || local[2] == '/') {
            uri.authorityPresent = true;
            uri.path = "/" + local.substr(0, 2) + rest;
        } else {
            // Drive-relative "C:x": without the leading "/" it stays apart from "\C:x".
            uri.path = local.substr(0, 2) + rest;
        }
    } else {
        uri.authorityPresent = !local.empty() && local[0] == '/';
        uri.path = Encode(local, kPathKeeps);
    }
    return uri;
}

} // namespace Kelm
