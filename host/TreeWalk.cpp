#include "host/TreeWalk.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/Interruption.h"
#include "host/LocalFiles.h"
#include "host/LocalLinks.h"
#include "host/LocalPath.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/SiteOperations.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace OstrelClient {

using KelmOstrel::DirEntry;
using KelmOstrel::DirListing;

namespace {

struct SiteEntry {
    std::string name;
    bool isFolder;
};

// A name that would leave the folder when joined to a local path is refused, not followed.
void checkNameIsSafe(const std::string& name, const Kelm::URI& folder)
{
    bool unsafe = name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos;
    for (const char* separator = localPathSeparators(); *separator && !unsafe; ++separator)
        unsafe = name.find(*separator) != std::string::npos;
    if (unsafe)
        throw clientError(KelmOstrel::INVALID_PATH,
                          "the listing of " + shownLocation(folder) + " holds the unusable name \"" + name + "\"");
}

// The folder's entries by name, so that a walk goes the same way every time.
std::vector<SiteEntry> siteEntries(Session& session, const Kelm::URI& folder)
{
    DirListing listing = session.list(folder, true);
    std::vector<SiteEntry> entries;
    for (const DirEntry& entry : listing) {
        std::string name = entry.name.GetFilename(true);
        checkNameIsSafe(name, folder);
        entries.push_back(SiteEntry{name, entry.kind == KelmOstrel::ENTRY_DIRECTORY});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SiteEntry& a, const SiteEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::filesystem::directory_entry> localEntries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    if (error)
        throw localError("cannot list local folder", folder, error);
    std::sort(entries.begin(), entries.end(),
              [](const std::filesystem::directory_entry& a, const std::filesystem::directory_entry& b) {
                  return a.path().filename() < b.path().filename();
              });
    return entries;
}

std::string joined(const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "/" + name;
}

// "ostrel: skipped WHAT: WHY", the walk's note of an object it leaves alone.
void skipped(std::ostream& warnings, const std::string& what, const std::string& why)
{
    warnings << visibleText("ostrel: skipped " + what + ": " + why) << "\n";
}

std::string shownOnSite(Session& session, const Kelm::URI& location)
{
    return shownLocation(resolvedOnSite(session, location));
}

// Why a walk does not copy from a link of the site or of the local side; empty when it
// copies the file that the link leads to.
std::string reasonToSkipLink(const LocalLinkInfo& link, bool listedAsFolder)
{
    if (listedAsFolder || link.removedAsFolder)
        return "a link to a folder, which walks do not follow";
    if (!link.leadsToFile)
        return "a link that leads to no file";
    return std::string();
}

const char* const kLinkAtDestination = "a link is in its place at the destination, which walks do not write through";
const char* const kSpecialAtDestination =
    "a pipe or device is in its place at the destination, which walks do not write into";

// A local object that is neither a file nor a folder: opening a pipe for writing waits for
// a reader, and a device has no end.
bool isSpecialLocalObject(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::exists(status) && status.type() != std::filesystem::file_type::regular
        && status.type() != std::filesystem::file_type::directory;
}

void getFolder(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
               const std::string& label, std::ostream& warnings)
{
    ensureLocalFolder(destination);
    // The site may tell apart names that the local system takes as one ("A.txt", "a.txt" on
    // Windows): the second copy would replace the first.
    std::map<std::string, std::string> localNames;
    for (const SiteEntry& entry : siteEntries(session, source)) {
        stopIfInterrupted();
        Kelm::URI child = childLocation(source, entry.name);
        std::filesystem::path local = destination / localPath(entry.name);
        auto named = localNames.emplace(localNameKey(entry.name), entry.name);
        LocalLinkInfo link = siteLinkInfo(session, child);
        std::string reason = link.isLink ? reasonToSkipLink(link, entry.isFolder) : std::string();
        if (!named.second)
            skipped(warnings, shownOnSite(session, child),
                    "its name at the destination is that of " + named.first->second + " to this system");
        else if (!reason.empty())
            skipped(warnings, shownOnSite(session, child), reason);
        else if (localLinkInfo(local).isLink)
            skipped(warnings, shownOnSite(session, child), kLinkAtDestination);
        else if (isSpecialLocalObject(local))
            skipped(warnings, shownOnSite(session, child), kSpecialAtDestination);
        else if (entry.isFolder)
            getFolder(session, child, local, joined(label, entry.name), warnings);
        else
            getFile(session, child, local, joined(label, entry.name));
    }
}

void putFolder(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
               std::ostream& warnings, const std::string& label)
{
    makeSiteFolder(session, destination);
    for (const std::filesystem::directory_entry& entry : localEntries(source)) {
        stopIfInterrupted();
        std::string name = utf8Path(entry.path().filename());
        Kelm::URI child = childLocation(destination, name);
        LocalLinkInfo link = localLinkInfo(entry.path());
        std::error_code error;
        std::filesystem::file_status target = entry.status(error);
        bool isFolder = !link.isLink && target.type() == std::filesystem::file_type::directory;
        bool isFile = link.isLink ? link.leadsToFile : target.type() == std::filesystem::file_type::regular;
        if (!isFolder && !isFile) {
            // A link to a folder could lead back up the tree; devices and pipes have no end.
            skipped(warnings, utf8Path(entry.path()), "not a regular file or folder");
        } else if (siteLinkInfo(session, child).isLink) {
            skipped(warnings, utf8Path(entry.path()), kLinkAtDestination);
        } else if (isFolder) {
            putFolder(session, entry.path(), child, exclusive, warnings, joined(label, name));
        } else {
            putFile(session, entry.path(), child, exclusive, joined(label, name));
        }
    }
}

void copyFolder(Session& session, const Kelm::URI& from, const Kelm::URI& to, const std::string& label,
                std::ostream& warnings)
{
    // Listed before the copy's folder is made, so that a copy inside the source is not copied too.
    std::vector<SiteEntry> entries = siteEntries(session, from);
    makeSiteFolder(session, to);
    for (const SiteEntry& entry : entries) {
        stopIfInterrupted();
        Kelm::URI childFrom = childLocation(from, entry.name);
        Kelm::URI childTo = childLocation(to, entry.name);
        LocalLinkInfo link = siteLinkInfo(session, childFrom);
        std::string reason = link.isLink ? reasonToSkipLink(link, entry.isFolder) : std::string();
        if (!reason.empty())
            skipped(warnings, shownOnSite(session, childFrom), reason);
        else if (siteLinkInfo(session, childTo).isLink)
            skipped(warnings, shownOnSite(session, childFrom), kLinkAtDestination);
        else if (entry.isFolder)
            copyFolder(session, childFrom, childTo, joined(label, entry.name), warnings);
        else
            copyFile(session, childFrom, childTo, joined(label, entry.name));
    }
}

void removeFolder(Session& session, const Kelm::URI& location)
{
    for (const SiteEntry& entry : siteEntries(session, location)) {
        stopIfInterrupted();
        Kelm::URI child = childLocation(location, entry.name);
        LocalLinkInfo link = siteLinkInfo(session, child);
        if (link.isLink)
            removeSiteLink(session, child, link);
        else if (entry.isFolder)
            removeFolder(session, child);
        else
            session.channel().RemoveFile(child);
    }
    session.channel().RemoveDir(location);
}

// The folder that holds the absolute location; the location itself for the root.
Kelm::URI parentLocation(const Kelm::URI& absolute)
{
    std::string text = absolute.ToString(false);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    std::string::size_type slash = text.rfind('/');
    return slash == std::string::npos ? absolute : Kelm::URI(text.substr(0, slash + 1));
}

// Whether the location lies in the folder or is it, by their absolute URIs.
bool isInside(const Kelm::URI& location, const Kelm::URI& folder)
{
    std::string inner = location.ToString(false);
    std::string outer = folder.ToString(false);
    if (!outer.empty() && outer.back() == '/')
        outer.pop_back();
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

bool sameLocation(const Kelm::URI& first, const Kelm::URI& second)
{
    return isInside(first, second) && isInside(second, first);
}

// A walk starts in a folder of the site itself, never through a link to one. The working
// folder counts as the site's own: the user connected to it by that name.
void refuseLinkedFolder(Session& session, const Kelm::URI& location, const char* role)
{
    if (sameLocation(resolvedOnSite(session, location), session.workingDirectory()))
        return;
    if (siteLinkInfo(session, location).isLink)
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          std::string(role) + " " + shownOnSite(session, location)
                              + " is a link, which walks do not follow: name the folder it leads to");
}

// The same for the local folder that a walk makes or merges into: a link there, planted or
// named, would take the copy wherever it leads.
void refuseLocalLink(const std::filesystem::path& path, const char* role)
{
    if (!path.empty() && localLinkInfo(path).isLink)
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          std::string(role) + " " + utf8Path(path)
                              + " is a link, which walks do not follow: name the folder it leads to");
}

// The same for two absolute locations of the site, also by their local paths (which
// compare letter case as the file system does).
bool isWithin(const Kelm::URI& location, const Kelm::URI& folder)
{
    if (isInside(location, folder))
        return true;
    return location.HasScheme("file") && folder.HasScheme("file")
        && isSameOrInside(localPath(location.GetLocalPath()), localPath(folder.GetLocalPath()));
}

// Whether `inner` is `outer` or lies in it, also where a link in one of their folders leads
// there. A copy made in its own source would copy its own copies until the path is too long.
bool reachesInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    if (isSameOrInside(inner, outer))
        return true;
    std::filesystem::path followedInner = withLinksFollowed(inner);
    std::filesystem::path followedOuter = withLinksFollowed(outer);
    return !followedInner.empty() && !followedOuter.empty() && isSameOrInside(followedInner, followedOuter);
}

// The same for two absolute locations of the site.
bool reachesWithin(const Kelm::URI& location, const Kelm::URI& folder)
{
    return isWithin(location, folder)
        || (location.HasScheme("file") && folder.HasScheme("file")
            && reachesInside(localPath(location.GetLocalPath()), localPath(folder.GetLocalPath())));
}

} // namespace

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             std::ostream& warnings)
{
    Interruption::AbortableScope abortable;
    refuseLinkedFolder(session, source, "the folder");
    refuseLocalLink(destination.parent_path(), "the destination folder");
    refuseLocalLink(destination, "the destination");
    std::filesystem::path sourcePath = siteLocalPath(session, source);
    if (!sourcePath.empty() && reachesInside(destination, sourcePath))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + shownLocation(source) + " into itself: " + utf8Path(destination));
    getFolder(session, source, destination, lastName(resolvedOnSite(session, source)), warnings);
}

void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings)
{
    Interruption::AbortableScope abortable;
    refuseLinkedFolder(session, parentLocation(resolvedOnSite(session, destination)), "the destination folder");
    refuseLinkedFolder(session, destination, "the destination");
    std::filesystem::path destinationPath = siteLocalPath(session, destination);
    if (!destinationPath.empty() && reachesInside(destinationPath, source))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + utf8Path(source) + " into itself: " + shownLocation(destination));
    putFolder(session, source, destination, exclusive, warnings, utf8Path(source.filename()));
}

void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to, std::ostream& warnings)
{
    Interruption::AbortableScope abortable;
    Kelm::URI absoluteFrom = resolvedOnSite(session, from);
    Kelm::URI absoluteTo = resolvedOnSite(session, to);
    refuseLinkedFolder(session, from, "the folder");
    refuseLinkedFolder(session, parentLocation(absoluteTo), "the destination folder");
    refuseLinkedFolder(session, to, "the destination");
    if (reachesWithin(absoluteTo, absoluteFrom))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + shownLocation(absoluteFrom) + " into itself: " + shownLocation(absoluteTo));
    copyFolder(session, from, to, lastName(absoluteFrom), warnings);
}

void removeTree(Session& session, const Kelm::URI& location)
{
    Interruption::AbortableScope abortable;
    Kelm::URI absolute = resolvedOnSite(session, location);
    if (lastName(absolute).empty())
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "refusing to remove the root " + shownLocation(absolute));
    // "rm -r ." or "rm -r .." would take the connection's own folder with it.
    const std::string refusal = "refusing to remove the working folder or one that holds it: " + shownLocation(absolute);
    if (isWithin(session.workingDirectory(), absolute))
        throw clientError(KelmOstrel::INVALID_ARGUMENT, refusal);
    // A link named by the user goes itself; what it leads to stays.
    LocalLinkInfo link = siteLinkInfo(session, location);
    if (link.isLink) {
        removeSiteLink(session, location, link);
        return;
    }
    // The working folder by another path, where the connection reached it through a link.
    if (reachesWithin(session.workingDirectory(), absolute))
        throw clientError(KelmOstrel::INVALID_ARGUMENT, refusal);
    removeFolder(session, location);
}

} // namespace OstrelClient
