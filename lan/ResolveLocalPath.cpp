#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/LocalPathSeparator.h"

#include <Kelm/Transcoder.h>

#include <cctype>
#include <string>

namespace KelmOstrel {

namespace {

// Longer paths fail in the Win32 file calls without the long-path prefix.
constexpr std::wstring::size_type kMaximumLocalPathUnits = 259;

constexpr const char* kNotAbsoluteMessage = "A file: URI must name an absolute path, as file:///folder/name does.";

// Refusals raised here directly, not through raiseError, because they carry an errorName.
// Like every other exception of the channel they never show the URI's credentials.
[[noreturn]] void raiseInvalidPath(const Kelm::URI& location, const char* errorName, const char* message)
{
    OstrelException error(INVALID_PATH);
    error.errorName = errorName;
    error.uri = withoutCredentials(location);
    error.message = message;
    throw error;
}

bool isLocalHost(const std::string& host)
{
    if (host.empty())
        return true;
    static const char kLocalHost[] = "localhost";
    if (host.size() != sizeof(kLocalHost) - 1)
        return false;
    for (std::string::size_type i = 0; i < host.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(host[i])) != kLocalHost[i])
            return false;
    return true;
}

// Each path segment must decode to exactly one name. "..%2Fx" is one segment to the URI
// but two to the file system, and "%2E%2E" escapes the dot-segment removal that its
// spelled-out form gets: either would reach an object other than the one the URI shows.
bool hasSegmentNamingAnotherObject(const std::string& encodedPath)
{
    // A separator of the local path that the URI takes as a character ("\" on Windows)
    // splits a segment as written, too, and escapes the dot-segment removal in the same way.
    for (const char* separator = kSegmentSeparators; *separator; ++separator)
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
            const std::string name = Kelm::URI::Decode(encodedPath.substr(start, end - start));
            if (name.find_first_of(kSegmentSeparators) != std::string::npos || name == "." || name == "..")
                return true;
        }
        start = end + 1;
        if (escape < start)
            escape = encodedPath.find('%', start);
    }
    return false;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "file:planted.txt" or "file:." has a scheme, so nothing resolves it against the working
// directory, and its local path would be taken relative to the process's current folder.
// An authority's path is empty or starts with "/", so only a URI without one can do that.
bool hasPathRelativeToNothing(const Kelm::URI& location)
{
    if (location.HasAuthority())
        return false;
    const std::string path = location.GetPath();
    if (!path.empty() && path[0] == '/')
        return false;
    const bool driveRoot = path.size() >= 3 && isAsciiLetter(path[0]) && (path[1] == ':' || path[1] == '|')
        && path[2] == '/';
    return !(kDriveLettersStartAbsolutePaths && driveRoot);
}

// The local path of "file://" or "file://localhost" is empty, the process's current folder;
// on Windows that of "file:///x" is "\x", a folder of whichever drive is current. Both move
// with the process, as a relative path would.
bool dependsOnTheProcess(const std::wstring& path)
{
    if (path.empty())
        return true;
    const bool rooted = path[0] == kLocalPathSeparator && (path.size() == 1 || path[1] != kLocalPathSeparator);
    return kRootsNeedADrive && rooted;
}

// "\\.\x" and "\\?\x", which file://./x and file:////%3F/x give on Windows, name a pipe, a
// disk or a path that skips the system's own checks, not a folder of a share.
bool namesSystemNameSpace(const std::wstring& path)
{
    const bool prefix = path.size() >= 3 && path[0] == kLocalPathSeparator && path[1] == kLocalPathSeparator
        && (path[2] == L'.' || path[2] == L'?') && (path.size() == 3 || path[3] == kLocalPathSeparator);
    return kSystemNameSpacesExist && prefix;
}

} // namespace

std::wstring LANNetChannelProcessor::resolveLocalPath(Kelm::URI& location)
{
    // Judged as written: a relative reference takes the working directory's scheme later.
    if (!location.HasScheme("file") && !location.HasScheme("") && !location.HasScheme("unknown"))
        raiseError(INVALID_ARGUMENT, location, "OstrelLAN only supports file: and empty scheme URIs");

    if (!location.IsAbsolute())
        location.MakeAbsolute(workingDirectory);

    if (!location.GetFragment().empty() || !location.GetQuery(true).empty())
        raiseError(INVALID_ARGUMENT, location, "LAN URIs cannot have query or fragment parts.");

    if (hasPathRelativeToNothing(location))
        raiseInvalidPath(location, "PATH_NOT_ABSOLUTE", kNotAbsoluteMessage);

    if (!kRemoteHostsHaveLocalPaths && !isLocalHost(location.GetHost()))
        raiseInvalidPath(location, "REMOTE_HOST_NOT_LOCAL", "file: URIs on this system cannot name another host.");

    if (hasSegmentNamingAnotherObject(location.GetPath()))
        raiseInvalidPath(location, "PATH_SEGMENT_NOT_A_NAME",
                         "A path segment of the URI decodes to a separator or a dot segment.");

    std::wstring path = Kelm::Transcoder::asUTF16(location.GetLocalPath());

    if (dependsOnTheProcess(path))
        raiseInvalidPath(location, "PATH_NOT_ABSOLUTE", kNotAbsoluteMessage);

    if (namesSystemNameSpace(path))
        raiseInvalidPath(location, "PATH_IN_SYSTEM_NAME_SPACE",
                         "file: URIs cannot name the system's device or unparsed name spaces.");

    // A decoded %00 would cut the path short at the file system and name another object.
    if (path.find(L'\0') != std::wstring::npos)
        raiseInvalidPath(location, "PATH_CONTAINS_NUL", "LAN paths cannot contain NUL characters.");

    if (path.size() > kMaximumLocalPathUnits)
        raiseInvalidPath(location, "PATH_TOO_LONG", "");

    return path;
}

} // namespace KelmOstrel
