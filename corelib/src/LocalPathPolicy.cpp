#include <Kelm/LocalPathPolicy.h>

#include <Kelm/URI.h>

#include "AsciiCase.h"
#include "LocalPathRules.h"

namespace Kelm {

using detail::kLocalPathRules;

wchar_t LocalPathPolicy::separator()
{
    return kLocalPathRules.separator;
}

bool LocalPathPolicy::isLocalHost(const std::string& decodedHost)
{
    return decodedHost.empty() || detail::equalsIgnoringAsciiCase(decodedHost, "localhost");
}

// Judged on the decoded host, as GetLocalPath reads it: "local%68ost" is this machine there too.
bool LocalPathPolicy::namesHostWithoutLocalPath(const URI& location)
{
    return !kLocalPathRules.remoteHostsHaveLocalPaths && !isLocalHost(URI::Decode(location.GetHost()));
}

// "..%2Fx" is one segment to the URI but two to the file system, and "%2E%2E" escapes the
// dot-segment removal that its spelled-out form gets: either would reach an object other
// than the one the URI shows.
bool LocalPathPolicy::hasSegmentNamingAnotherObject(const std::string& encodedPath)
{
    const char* const separators = kLocalPathRules.segmentSeparators;
    // A separator of the local path that the URI takes as a character ("\" on Windows)
    // splits a segment as written, too, and escapes the dot-segment removal in the same way.
    for (const char* separator = separators; *separator; ++separator)
        if (*separator != '/' && encodedPath.find(*separator) != std::string::npos)
            return true;
    // Otherwise only an escaped segment can decode to something other than itself.
    std::string::size_type escape = encodedPath.find('%');
    std::string::size_type start = 0;
    while (escape != std::string::npos) {
        std::string::size_type end = encodedPath.find('/', start);
        if (end == std::string::npos)
            end = encodedPath.size();
        if (escape < end) {
            const std::string name = URI::Decode(encodedPath.substr(start, end - start));
            if (name.find_first_of(separators) != std::string::npos || name == "." || name == "..")
                return true;
        }
        start = end + 1;
        if (escape < start)
            escape = encodedPath.find('%', start);
    }
    return false;
}

// "file:planted.txt" or "file:." has a scheme, so nothing resolves it against a working
// directory. An authority's path is empty or starts with "/", so only a URI without one
// can be relative. Only a whole "C:/" counts as a drive's root: "C:" alone is drive-relative.
bool LocalPathPolicy::hasPathRelativeToNothing(const URI& location)
{
    if (location.HasAuthority())
        return false;
    const std::string path = location.GetPath();
    if (!path.empty() && path[0] == '/')
        return false;
    const bool driveRoot = path.size() >= 3 && detail::isAsciiLetter(path[0]) && (path[1] == ':' || path[1] == '|')
        && path[2] == '/';
    return !(kLocalPathRules.driveLettersStartAbsolutePaths && driveRoot);
}

// The local path of "file://" or "file://localhost" is empty, the process's current folder;
// on Windows that of "file:///x" is "\x", a folder of whichever drive is current. Both move
// with the process, as a relative path would.
bool LocalPathPolicy::dependsOnTheProcess(const std::wstring& localPath)
{
    if (localPath.empty())
        return true;
    const wchar_t separator = kLocalPathRules.separator;
    const bool rooted = localPath[0] == separator && (localPath.size() == 1 || localPath[1] != separator);
    return kLocalPathRules.rootsNeedADrive && rooted;
}

// "\\.\x" and "\\?\x", which file://./x and file:////%3F/x give on Windows, name a pipe, a
// disk or a path that skips the system's own checks, not a folder of a share.
bool LocalPathPolicy::namesSystemNameSpace(const std::wstring& localPath)
{
    const wchar_t separator = kLocalPathRules.separator;
    const bool prefix = localPath.size() >= 3 && localPath[0] == separator && localPath[1] == separator
        && (localPath[2] == L'.' || localPath[2] == L'?') && (localPath.size() == 3 || localPath[3] == separator);
    return kLocalPathRules.systemNameSpacesExist && prefix;
}

std::wstring LocalPathPolicy::withoutTrailingSeparator(std::wstring localPath)
{
    if (localPath.size() > 1 && localPath.back() == kLocalPathRules.separator)
        localPath.pop_back();
    return localPath;
}

std::wstring LocalPathPolicy::withTrailingSeparator(std::wstring localPath)
{
    if (!localPath.empty() && localPath.back() != kLocalPathRules.separator)
        localPath += kLocalPathRules.separator;
    return localPath;
}

} // namespace Kelm
