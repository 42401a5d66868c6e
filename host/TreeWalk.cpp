#include "host/TreeWalk.h"

#include "host/ErrorReport.h"
#include "host/Interruption.h"
#include "host/LocalFiles.h"
#include "host/LocalPath.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/SiteOperations.h"

#include <algorithm>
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

void getFolder(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
               const std::string& label)
{
    ensureLocalFolder(destination);
    for (const SiteEntry& entry : siteEntries(session, source)) {
        stopIfInterrupted();
        Kelm::URI child = childLocation(source, entry.name);
        std::filesystem::path local = destination / localPath(entry.name);
        if (entry.isFolder)
            getFolder(session, child, local, joined(label, entry.name));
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
        std::error_code error;
        std::filesystem::file_status own = entry.symlink_status(error);
        std::filesystem::file_status target = entry.status(error);
        if (own.type() == std::filesystem::file_type::directory) {
            putFolder(session, entry.path(), child, exclusive, warnings, joined(label, name));
        } else if (target.type() == std::filesystem::file_type::regular) {
            putFile(session, entry.path(), child, exclusive, joined(label, name));
        } else {
            // A link to a folder could lead back up the tree; devices and pipes have no end.
            warnings << "ostrel: skipped " << utf8Path(entry.path()) << ": not a regular file or folder\n";
        }
    }
}

void copyFolder(Session& session, const Kelm::URI& from, const Kelm::URI& to, const std::string& label)
{
    // Listed before the copy's folder is made, so that a copy inside the source is not copied too.
    std::vector<SiteEntry> entries = siteEntries(session, from);
    makeSiteFolder(session, to);
    for (const SiteEntry& entry : entries) {
        stopIfInterrupted();
        Kelm::URI childFrom = childLocation(from, entry.name);
        Kelm::URI childTo = childLocation(to, entry.name);
        if (entry.isFolder)
            copyFolder(session, childFrom, childTo, joined(label, entry.name));
        else
            copyFile(session, childFrom, childTo, joined(label, entry.name));
    }
}

void removeFolder(Session& session, const Kelm::URI& location)
{
    for (const SiteEntry& entry : siteEntries(session, location)) {
        stopIfInterrupted();
        Kelm::URI child = childLocation(location, entry.name);
        if (entry.isFolder)
            removeFolder(session, child);
        else
            session.channel().RemoveFile(child);
    }
    session.channel().RemoveDir(location);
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

// The same for two absolute locations of the site, also by their local paths (which
// compare letter case as the file system does).
bool isWithin(const Kelm::URI& location, const Kelm::URI& folder)
{
    if (isInside(location, folder))
        return true;
    return location.HasScheme("file") && folder.HasScheme("file")
        && isSameOrInside(localPath(location.GetLocalPath()), localPath(folder.GetLocalPath()));
}

} // namespace

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination)
{
    Interruption::AbortableScope abortable;
    std::filesystem::path sourcePath = siteLocalPath(session, source);
    if (!sourcePath.empty() && isSameOrInside(destination, sourcePath))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + shownLocation(source) + " into itself: " + utf8Path(destination));
    getFolder(session, source, destination, lastName(resolvedOnSite(session, source)));
}

void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings)
{
    Interruption::AbortableScope abortable;
    std::filesystem::path destinationPath = siteLocalPath(session, destination);
    if (!destinationPath.empty() && isSameOrInside(destinationPath, source))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + utf8Path(source) + " into itself: " + shownLocation(destination));
    putFolder(session, source, destination, exclusive, warnings, utf8Path(source.filename()));
}

void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to)
{
    Interruption::AbortableScope abortable;
    Kelm::URI absoluteFrom = resolvedOnSite(session, from);
    Kelm::URI absoluteTo = resolvedOnSite(session, to);
    if (isWithin(absoluteTo, absoluteFrom))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot copy " + shownLocation(absoluteFrom) + " into itself: " + shownLocation(absoluteTo));
    copyFolder(session, from, to, lastName(absoluteFrom));
}

void removeTree(Session& session, const Kelm::URI& location)
{
    Interruption::AbortableScope abortable;
    Kelm::URI absolute = resolvedOnSite(session, location);
    if (lastName(absolute).empty())
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "refusing to remove the root " + shownLocation(absolute));
    // "rm -r ." or "rm -r .." would take the connection's own folder with it.
    if (isWithin(session.workingDirectory(), absolute))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "refusing to remove the working folder or one that holds it: " + shownLocation(absolute));
    removeFolder(session, location);
}

} // namespace OstrelClient
