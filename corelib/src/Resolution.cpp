#include <Kelm/URI.h>

#include <Kelm/LocalPathPolicy.h>

#include "DriveSegment.h"
#include "LocalPathRules.h"

namespace Kelm {

namespace {

bool startsWith(const std::string& text, std::string::size_type at, const char* prefix)
{
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Drops the last segment of `output` together with the "/" before it.
void removeLastSegment(std::string& output)
{
    const std::string::size_type slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// The dot-segment removal of RFC 3986, step by step as its rules A to E read.
std::string removeDotSegments(const std::string& path)
{
    std::string output;
    std::string::size_type at = 0;
    // The input buffer is path[at..]; rules that "replace a prefix with /" step back
    // onto that prefix's last "/" instead of copying.
    while (at < path.size()) {
        const std::string::size_type rest = path.size() - at;
        if (startsWith(path, at, "../")) {
            at += 3;
        } else if (startsWith(path, at, "./")) {
            at += 2;
        } else if (startsWith(path, at, "/./")) {
            at += 2;
        } else if (rest == 2 && startsWith(path, at, "/.")) {
            output += '/';
            at += 2;
        } else if (startsWith(path, at, "/../")) {
            at += 3;
            removeLastSegment(output);
        } else if (rest == 3 && startsWith(path, at, "/..")) {
            at += 3;
            removeLastSegment(output);
            output += '/';
        } else if ((rest == 1 && path[at] == '.') || (rest == 2 && startsWith(path, at, ".."))) {
            at = path.size();
        } else {
            std::string::size_type end = path.find('/', at + 1);
            if (end == std::string::npos)
                end = path.size();
            output.append(path, at, end - at);
            at = end;
        }
    }
    return output;
}

// The length of "/name" at `at`, when the segment there is a name: neither empty nor a dot
// segment. 0 otherwise.
std::string::size_type nameSegmentLength(const std::string& path, std::string::size_type at)
{
    if (at >= path.size() || path[at] != '/')
        return 0;
    std::string::size_type end = path.find('/', at + 1);
    if (end == std::string::npos)
        end = path.size();
    const std::string::size_type length = end - at - 1;
    const bool dotSegment = (length == 1 && path[at + 1] == '.') || (length == 2 && startsWith(path, at + 1, ".."));
    return length == 0 || dotSegment ? 0 : end - at;
}

// The share that a file: URI's path starts with on Windows: "/share" of file://server/share/,
// or "//server/share" of file:////server/share/. Both are \\server\share there, a root that
// the system never climbs above. 0 when the path starts with none.
std::string::size_type shareRootLength(const std::string& host, const std::string& path)
{
    if (!LocalPathPolicy::isLocalHost(URI::Decode(host)))
        return nameSegmentLength(path, 0);
    if (path.empty() || path[0] != '/')
        return 0;
    const std::string::size_type server = nameSegmentLength(path, 1);
    const std::string::size_type share = server == 0 ? 0 : nameSegmentLength(path, 1 + server);
    return share == 0 ? 0 : 1 + server + share;
}

// In a file: URI on Windows a leading drive segment or share is the root: "../" never
// climbs above "C:" or "\\server\share".
std::string removeDotSegmentsFor(const std::string& scheme, const std::string& host, const std::string& path)
{
    if (!detail::equalsIgnoringAsciiCase(scheme, "file"))
        return removeDotSegments(path);
    std::string::size_type root = 0;
    if (detail::kLocalPathRules.driveSegmentsAreRoots)
        root = detail::drivePrefixLength(path);
    if (root == 0 && detail::kLocalPathRules.sharesAreRoots)
        root = shareRootLength(host, path);
    if (root == 0)
        return removeDotSegments(path);
    return path.substr(0, root) + removeDotSegments(path.substr(root));
}

std::string mergePaths(bool baseHasAuthority, const std::string& basePath, const std::string& referencePath)
{
    if (baseHasAuthority && basePath.empty())
        return "/" + referencePath;
    const std::string::size_type slash = basePath.rfind('/');
    if (slash == std::string::npos)
        return referencePath;
    return basePath.substr(0, slash + 1) + referencePath;
}

} // namespace

// Reference resolution, strict form: a reference with a scheme keeps it.
void URI::MakeAbsolute(const URI& base)
{
    if (!scheme.empty()) {
        path = removeDotSegmentsFor(scheme, host, path);
        return;
    }

    scheme = base.scheme;
    if (authorityPresent) {
        path = removeDotSegmentsFor(scheme, host, path);
        return;
    }

    if (path.empty()) {
        path = base.path;
        if (!queryPresent) {
            queryPresent = base.queryPresent;
            query = base.query;
        }
    } else if (path[0] == '/') {
        path = removeDotSegmentsFor(scheme, base.host, path);
    } else {
        path = removeDotSegmentsFor(scheme, base.host, mergePaths(base.authorityPresent, base.path, path));
    }

    authorityPresent = base.authorityPresent;
    userinfoPresent = base.userinfoPresent;
    username = base.username;
    passwordPresent = base.passwordPresent;
    password = base.password;
    host = base.host;
    portPresent = base.portPresent;
    port = base.port;
}

} // namespace Kelm
