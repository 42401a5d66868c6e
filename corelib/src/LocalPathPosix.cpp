#include <Kelm/LocalPathPolicy.h>
#include <Kelm/URI.h>

#include "LocalPathRules.h"

namespace Kelm {

namespace {

// Characters a path may hold as they are; everything else is percent-encoded.
constexpr const char* kPathKeeps = "/!$&'()*+,;=:@";

} // namespace

namespace detail {

// POSIX paths: "/" alone separates, no drives, no UNC, no name spaces of the system.
const LocalPathRules kLocalPathRules = {L'/', "/", false, false, false, false, false, false};

} // namespace detail

// POSIX form. A host other than "localhost" names another machine: it becomes the
// leading "//server" that POSIX leaves to the system to interpret (mount points of
// network shares commonly follow that shape), so it never names a local file by mistake.
std::string URI::GetLocalPath() const
{
    const std::string decodedHost = Decode(host);
    if (LocalPathPolicy::isLocalHost(decodedHost))
        return Decode(path);
    std::string remotePath = path;
    if (!remotePath.empty() && remotePath[0] != '/')
        remotePath.insert(0, "/");
    return "//" + decodedHost + Decode(remotePath);
}

// An absolute path keeps an empty authority ("file:///a"), also when it starts with
// "//" ("file:////server/x"), so that GetLocalPath gives back exactly these bytes.
URI URI::FromLocalPath(const std::string& localPath)
{
    URI uri;
    uri.scheme = "file";
    uri.authorityPresent = !localPath.empty() && localPath[0] == '/';
    uri.path = Encode(localPath, kPathKeeps);
    return uri;
}

} // namespace Kelm
