#include "host/Locations.h"

#include "host/ErrorReport.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"

#include <Kelm/LocalPathPolicy.h>

#include <cctype>
#include <cstring>

namespace OstrelClient {

namespace {

bool startsWithFileScheme(const std::string& text)
{
    static const char prefix[] = "file:";
    if (text.size() < sizeof prefix - 1)
        return false;
    for (std::string::size_type i = 0; i + 1 < sizeof prefix; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool isSeparator(char c)
{
    return std::strchr(localPathSeparators(), c) != nullptr && c != '\0';
}

// "sub/a b.txt" as the relative reference "sub/a%20b.txt"; dot segments stay dot segments.
std::string relativeReference(const std::string& path)
{
    std::string reference;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string name = path.substr(start, end - start);
        if (name == "." || name == "..")
            reference += name;
        else
            reference += Kelm::URI::EncodePathSegment(name);
        if (end < path.size())
            reference += '/';
        start = end + 1;
    }
    return reference;
}

// By the path as written: "%2F" is a character of a name, not a separator.
bool hasAbsolutePath(const Kelm::URI& uri)
{
    // "file://" and "file://localhost" have no path at all, so their local path is empty.
    if (uri.HasAuthority())
        return !uri.GetLocalPath().empty();
    return !Kelm::LocalPathPolicy::hasPathRelativeToNothing(uri);
}

// A file: URI with a relative path ("file:x") or none ("file://") would name a file of
// whichever folder is current, the process's as well as the site's: it is refused, with
// what to write instead.
Kelm::URI writtenUri(const std::string& text)
{
    Kelm::URI uri(text);
    if (uri.HasScheme("file") && !hasAbsolutePath(uri)) {
        std::string path = Kelm::URI::Decode(uri.GetPath());
        if (path.empty())
            throw clientError(KelmOstrel::INVALID_PATH,
                              "\"" + text + "\" is a file: URI with no path; write an absolute file: URI (file:///...)");
        throw clientError(KelmOstrel::INVALID_PATH,
                          "\"" + text + "\" is a file: URI with a relative path; write the relative path without "
                              "\"file:\" (" + path + ") or an absolute file: URI (file:///...)");
    }
    return uri;
}

// An absolute local path, a share's as a person types it included, as its file: URI.
Kelm::URI absolutePathLocation(const std::string& text)
{
    // Read as an ordinary path, "\\.\pipe\x" would become a folder "pipe" of the current drive.
    if (isSystemNameSpacePath(text))
        throw clientError(KelmOstrel::INVALID_PATH,
                          "\"" + text + "\" is a path of the system's own name spaces, which names no site; write the "
                              "drive or share path itself (C:\\folder or \\\\server\\share\\folder)");
    if (isSharePath(text))
        return Kelm::URI::FromLocalPath(text);
    return Kelm::URI::FromLocalPath(utf8Path(std::filesystem::absolute(localPath(text))));
}

bool hasDotSegment(const std::string& path)
{
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// "/a//../b" as "/a/../b". The separators a path starts with stay: on Windows "//server/share"
// is a share.
std::string withSeparatorRunsJoined(const std::string& path)
{
    std::string joined;
    std::string::size_type at = path.find_first_not_of('/');
    joined = path.substr(0, at);
    for (; at < path.size(); ++at)
        if (path[at] != '/' || joined.back() != '/')
            joined += path[at];
    return joined;
}

} // namespace

bool looksLikeUri(const std::string& text)
{
    if (startsWithFileScheme(text))
        return true;
    std::string::size_type colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || text.compare(colon, 3, "://") != 0)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::string::size_type i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

Kelm::URI siteLocation(const std::string& text)
{
    if (looksLikeUri(text))
        return writtenUri(text);
    std::filesystem::path path = localPath(text);
    if (path.has_root_name() || path.has_root_directory())
        return absolutePathLocation(text);
    return Kelm::URI(relativeReference(text));
}

Kelm::URI folderLocation(const std::string& text)
{
    Kelm::URI folder = looksLikeUri(text) ? writtenUri(text) : absolutePathLocation(text);
    std::string path = folder.GetPath();
    if (!path.empty() && path.back() != '/')
        folder.SetPath(path + "/");
    return folder;
}

std::filesystem::path localArgument(const std::string& text)
{
    if (startsWithFileScheme(text))
        return localPath(writtenUri(text).GetLocalPath());
    return localPath(text);
}

Kelm::URI absoluteLocation(const Kelm::URI& reference, const Kelm::URI& base)
{
    Kelm::URI absolute(reference);
    // The file calls take the dot segments of an absolute path out of its text, runs of
    // separators counting as one, before they look at the disk; so must the client, or it
    // would look at and hold, by the local path, what the kernel finds through a link
    // before "..": "site/link/.." is "site" to the channel, the folder above the link's
    // target to the kernel. (A relative reference is resolved as the channel resolves it.)
    if (absolute.IsAbsolute() && hasDotSegment(absolute.GetPath()))
        absolute.SetPath(withSeparatorRunsJoined(absolute.GetPath()));
    absolute.MakeAbsolute(base);
    // One the channel refuses; the local path would read it as a dot segment or two names.
    if ((absolute.HasScheme("file") || absolute.HasScheme(""))
        && Kelm::LocalPathPolicy::hasSegmentNamingAnotherObject(absolute.GetPath()))
        throw clientError(KelmOstrel::INVALID_PATH, "a segment of the path of " + shownLocation(absolute)
                                                        + " decodes to a separator or a dot segment: write it as such");
    return absolute;
}

std::string lastName(const Kelm::URI& location)
{
    std::string path = location.GetPath();
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    std::string::size_type slash = path.rfind('/');
    return Kelm::URI::Decode(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string childText(std::string folderText, const std::string& name)
{
    if (folderText.empty())
        folderText = "./";
    else if (folderText.back() != '/')
        folderText += '/';
    return folderText + Kelm::URI::EncodePathSegment(name);
}

Kelm::URI childLocation(const Kelm::URI& folder, const std::string& name)
{
    return Kelm::URI(childText(folder.ToString(false), name));
}

std::string siblingText(const std::string& shownLocation, const std::string& name)
{
    std::string::size_type slash = shownLocation.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : shownLocation.substr(0, slash + 1);
    return folder + Kelm::URI::EncodePathSegment(name);
}

Kelm::URI siblingLocation(const Kelm::URI& location, const std::string& name)
{
    return Kelm::URI(siblingText(location.ToString(false), name));
}

bool namesFolder(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || (!looksLikeUri(text) && isSeparator(text.back())));
}

std::string shownLocation(const Kelm::URI& location)
{
    Kelm::URI shown(location);
    shown.SetUsername("");
    shown.SetPassword("");
    // A walk names what it holds through the hold; the user knows it by the path named.
    return LocalView::shownText(shown.ToString(false));
}

} // namespace OstrelClient
