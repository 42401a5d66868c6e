#include "host/TreeWalk.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/LocalFiles.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/SiteOperations.h"
#include "host/StepPool.h"
#include "host/system/Interruption.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OstrelClient {

using KelmOstrel::DirEntry;
using KelmOstrel::DirListing;
using KelmOstrel::OstrelException;
// A walk reaches the disk through the holds of the local view only.
using LocalView::HeldFile;
using LocalView::HeldFolder;
using LocalView::ObjectIdentity;
using LocalView::ObjectKind;
using LocalView::ObjectView;
using LocalView::ShownName;

namespace {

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
    std::filesystem::path followedInner = LocalView::withLinksFollowed(inner);
    std::filesystem::path followedOuter = LocalView::withLinksFollowed(outer);
    return !followedInner.empty() && !followedOuter.empty() && isSameOrInside(followedInner, followedOuter);
}

// The same for two absolute locations of the site.
bool reachesWithin(const Kelm::URI& location, const Kelm::URI& folder)
{
    return isWithin(location, folder)
        || (location.HasScheme("file") && folder.HasScheme("file")
            && reachesInside(localPath(location.GetLocalPath()), localPath(folder.GetLocalPath())));
}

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
                          "the listing of " + shownLocation(folder) + " holds the unusable name " + shellEscapedName(name));
}

// The folder's entries by name, so that a walk goes the same way every time.
std::vector<SiteEntry> siteEntries(Session& session, const HeldFolder& folder)
{
    DirListing listing = session.list(folder.location(), true);
    std::vector<SiteEntry> entries;
    for (const DirEntry& entry : listing) {
        std::string name = entry.name.GetFilename(true);
        checkNameIsSafe(name, folder.location());
        entries.push_back(SiteEntry{name, entry.kind == KelmOstrel::ENTRY_DIRECTORY});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SiteEntry& a, const SiteEntry& b) { return a.name < b.name; });
    // Two objects listed by one name are two names that the system cannot tell apart (Wine
    // shows each byte that is not text as U+FFFD): a walk would copy or remove one of them
    // twice and leave the other, saying nothing.
    auto twice = std::adjacent_find(entries.begin(), entries.end(),
                                    [](const SiteEntry& a, const SiteEntry& b) { return a.name == b.name; });
    if (twice != entries.end())
        throw clientError(KelmOstrel::INVALID_PATH, "the listing of " + shownLocation(folder.location())
                                                        + " holds the name " + shellEscapedName(twice->name)
                                                        + " twice: two names that this system cannot tell apart, "
                                                          "which a walk cannot reach each");
    return entries;
}

// The same for a local folder, whose entries say nothing of their kinds here.
std::vector<SiteEntry> localEntries(const HeldFolder& folder)
{
    std::vector<SiteEntry> entries;
    for (const std::string& name : folder.entryNames())
        entries.push_back(SiteEntry{name, false});
    std::sort(entries.begin(), entries.end(),
              [](const SiteEntry& a, const SiteEntry& b) { return a.name < b.name; });
    return entries;
}

std::string joined(const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "/" + name;
}

// How notes and refusals name an object: a site's by its URI, a local one by its path.
std::string noted(const ShownName& shown)
{
    return shown.uri.empty() ? shownLocalPath(shown.path) : shown.uri;
}

ShownName childShown(const ShownName& folder, const std::string& name)
{
    ShownName shown;
    shown.path = utf8Path(localPath(folder.path) / localPath(name));
    if (!folder.uri.empty())
        shown.uri = childText(folder.uri, name);
    return shown;
}

ShownName siteShown(Session& session, const Kelm::URI& location)
{
    return ShownName{utf8Path(siteLocalPath(session, location)), shownLocation(resolvedOnSite(session, location))};
}

// "ostrel: skipped WHAT: WHY", the walk's note of an object it leaves alone.
void skipped(std::ostream& warnings, const ShownName& what, const std::string& why)
{
    warnings << visibleText("ostrel: skipped " + noted(what) + ": " + why) << "\n";
}

const char* const kLinkToFolder = "a link to a folder, which walks do not follow";
const char* const kLinkToNothing = "a link that leads to no file";
const char* const kSpecialObject = "a pipe, device or socket, which walks do not copy";
const char* const kLinkAtDestination = "a link is in its place at the destination, which walks do not write through";
const char* const kSpecialAtDestination =
    "a pipe or device is in its place at the destination, which walks do not write into";

// Why a copy leaves a source object alone; empty when it copies it. A link to a file is
// copied as the file it leads to. A pipe has no end while someone writes it, a device may
// have none at all.
std::string reasonToSkip(const ObjectView& view, bool listedAsFolder)
{
    if (view.link.isLink) {
        if (listedAsFolder || view.link.removedAsFolder || view.kind == ObjectKind::Folder)
            return kLinkToFolder;
        if (view.kind == ObjectKind::Missing)
            return kLinkToNothing;
    }
    return view.kind == ObjectKind::Special ? kSpecialObject : std::string();
}

OstrelException linkRefusal(const std::string& role, const ShownName& shown)
{
    return clientError(KelmOstrel::INVALID_ARGUMENT,
                       role + " " + noted(shown) + " is a link, which walks do not follow: name the folder it leads to");
}

OstrelException notAFolder(const std::string& role, const ShownName& shown)
{
    return clientError(KelmOstrel::NOT_A_DIRECTORY, role + " " + noted(shown) + " is not a folder");
}

// A walk is in one folder of the source and one of the destination at a time; the chains
// are their identities from the top down. A source folder that is one the copy writes
// into, or the other way round, is a copy made in itself, which would copy its own copies
// for ever: refused, also where someone moved it there during the walk.
struct Walk {
    Session& session;
    std::ostream& warnings;
    // Where the files' copies run: on more channels than the session's, where that pays.
    StepPool& steps;
    std::vector<ObjectIdentity> read;
    std::vector<ObjectIdentity> written;
    // put: fails instead of replacing a file.
    bool exclusive;
    // Objects skipped because the destination takes their names for others'.
    unsigned long takenAsOne = 0;
};

class ChainLink {
public:
    ChainLink(std::vector<ObjectIdentity>& chain, const std::vector<ObjectIdentity>& other, const HeldFolder& folder,
              const ShownName& from, const ShownName& to)
        : chain(chain)
    {
        // A system that cannot tell an identity (none yet seen) tells no two folders apart.
        bool known = folder.identity() != ObjectIdentity();
        if (known && std::find(other.begin(), other.end(), folder.identity()) != other.end())
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "cannot copy " + noted(from) + " into itself: " + noted(to));
        chain.push_back(folder.identity());
    }
    ~ChainLink() { chain.pop_back(); }
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

private:
    std::vector<ObjectIdentity>& chain;
};

// A folder that a copy writes into.
struct Destination {
    std::unique_ptr<HeldFolder> folder;
    // Made by this copy, so there is nothing in it to look at.
    bool made = false;
    // The names written into it, by nameFoldKey().
    std::multimap<std::string, std::string> written;
};

// Makes the folder `name` of `parent` unless it is there, and holds it. The folder is
// empty in the result when what is there is a link or no folder; `found` says which.
Destination makeDestination(Walk& walk, const HeldFolder& parent, const std::string& name, const ShownName& shown,
                            bool onSite, ObjectView& found)
{
    Destination destination;
    if (onSite) {
        try {
            walk.session.channel().MkDir(parent.locationOf(name));
            destination.made = true;
        } catch (const OstrelException& error) {
            if (error.category != KelmOstrel::ALREADY_EXISTS || parent.look(name).kind != ObjectKind::Folder)
                throw;
        }
    } else {
        destination.made = parent.makeFolder(name, shown);
    }
    destination.folder = parent.enter(name, shown, found);
    return destination;
}

// What is at `name` in the destination before the copy writes it.
ObjectView atDestination(const Destination& destination, const std::string& name)
{
    return destination.made ? ObjectView() : destination.folder->lookListed(name);
}

// The name already written that the destination takes `name` for; empty when none. Only
// names of one fold key are compared, and only those ask the destination, once the copies
// under those names are there.
std::string takenFor(const Destination& destination, StepPool::Batch& copies, const std::string& name)
{
    auto range = destination.written.equal_range(nameFoldKey(name));
    if (range.first != range.second)
        copies.finish();
    for (auto it = range.first; it != range.second; ++it)
        if (it->second != name && destination.folder->takesAsOne(it->second, name))
            return it->second;
    return std::string();
}

// Whether the copy of `name` may go into the destination, with what is there in `there`;
// a note says why not.
bool mayWrite(Walk& walk, const Destination& destination, StepPool::Batch& copies, const std::string& name,
              const ShownName& source, ObjectView& there)
{
    there = atDestination(destination, name);
    if (there.link.isLink) {
        skipped(walk.warnings, source, kLinkAtDestination);
        return false;
    }
    if (there.kind == ObjectKind::Special) {
        skipped(walk.warnings, source, kSpecialAtDestination);
        return false;
    }
    std::string taken = takenFor(destination, copies, name);
    if (!taken.empty()) {
        skipped(walk.warnings, source, "the destination takes its name for that of " + taken + ", copied already");
        ++walk.takenAsOne;
        return false;
    }
    return true;
}

// An object of a source folder as a copy takes it: a folder to walk into, a file to copy,
// or the reason to leave it alone. The listing says only where to look first; what the
// object is, the look at it says.
struct SourceObject {
    std::unique_ptr<HeldFolder> folder;
    std::unique_ptr<HeldFile> file;
    std::string reasonToSkip;
};

SourceObject sourceObject(const HeldFolder& folder, const std::string& name, bool listedAsFolder,
                          const ShownName& shown)
{
    SourceObject object;
    ObjectView found;
    if (listedAsFolder) {
        object.folder = folder.enter(name, shown, found);
        if (object.folder || found.link.isLink || found.kind != ObjectKind::File) {
            object.reasonToSkip = object.folder ? std::string() : reasonToSkip(found, true);
            return object;
        }
    }
    object.file = std::make_unique<HeldFile>(folder, name, shown);
    const ObjectView& view = object.file->view();
    if (!view.link.isLink && view.kind == ObjectKind::Folder) {
        object.file.reset();
        object.folder = folder.enter(name, shown, found);
        if (!object.folder)
            object.reasonToSkip = reasonToSkip(found, true);
        return object;
    }
    object.reasonToSkip = reasonToSkip(view, false);
    if (!object.reasonToSkip.empty())
        object.file.reset();
    return object;
}

// The copy of one folder's objects into a destination folder, by whichever step each
// direction copies a file with.
struct CopyKind {
    bool sourceOnSite;
    bool destinationOnSite;
    void (*copyFile)(const Walk& walk, Session& session, const HeldFile& source, const HeldFolder& destination,
                     const std::string& name, const std::string& label, const AlreadySeen& seen);
};

// What the walk has seen of a file's copy, which the step then does not look at again.
AlreadySeen seenByWalk(const HeldFile& source, const Destination& destination, const ObjectView& there)
{
    AlreadySeen seen;
    seen.sourceIsFile = source.view().kind == ObjectKind::File;
    seen.sourceStateKnown = seen.sourceIsFile && source.lookedState(seen.sourceState);
    seen.heldSource = seen.sourceStateKnown ? &source : nullptr;
    seen.destinationMissing = there.kind == ObjectKind::Missing && !there.link.isLink;
    seen.inFolderMade = destination.made;
    return seen;
}

void copyContents(Walk& walk, const CopyKind& kind, const HeldFolder& source, Destination& destination,
                  const std::string& label)
{
    ChainLink reading(walk.read, walk.written, source, source.shown(), destination.folder->shown());
    ChainLink writing(walk.written, walk.read, *destination.folder, source.shown(), destination.folder->shown());
    std::vector<SiteEntry> entries = kind.sourceOnSite ? siteEntries(walk.session, source) : localEntries(source);
    // Declared last, so that its copies end before anything they use goes.
    StepPool::Batch copies(walk.steps);
    for (const SiteEntry& entry : entries) {
        stopIfInterrupted();
        ShownName shown = childShown(source.shown(), entry.name);
        SourceObject object = sourceObject(source, entry.name, entry.isFolder, shown);
        if (!object.reasonToSkip.empty()) {
            skipped(walk.warnings, shown, object.reasonToSkip);
            continue;
        }
        ObjectView there;
        if (!mayWrite(walk, destination, copies, entry.name, shown, there))
            continue;
        if (object.folder) {
            // What the walk leaves done is everything up to its first failure, in its order.
            copies.finish();
            ObjectView found;
            Destination child = makeDestination(walk, *destination.folder, entry.name,
                                                childShown(destination.folder->shown(), entry.name),
                                                kind.destinationOnSite, found);
            if (!child.folder) {
                skipped(walk.warnings, shown, found.link.isLink ? kLinkAtDestination : kSpecialAtDestination);
                continue;
            }
            copyContents(walk, kind, *object.folder, child, joined(label, entry.name));
        } else {
            AlreadySeen seen = seenByWalk(*object.file, destination, there);
            std::shared_ptr<const HeldFile> file(std::move(object.file));
            const HeldFolder& into = *destination.folder;
            copies.run([&walk, &kind, &into, file, seen, name = entry.name,
                        fileLabel = joined(label, entry.name)](Session& session, const StepTurn& turn) {
                AlreadySeen inTurn = seen;
                inTurn.turn = &turn;
                kind.copyFile(walk, session, *file, into, name, fileLabel, inTurn);
            });
        }
        destination.written.emplace(nameFoldKey(entry.name), entry.name);
    }
    copies.finish();
}

void getOneFile(const Walk&, Session& session, const HeldFile& source, const HeldFolder& destination,
                const std::string& name, const std::string& label, const AlreadySeen& seen)
{
    getFile(session, source.location(), destination.pathOf(name), label, seen);
}

void putOneFile(const Walk& walk, Session& session, const HeldFile& source, const HeldFolder& destination,
                const std::string& name, const std::string& label, const AlreadySeen& seen)
{
    putFile(session, source.path(), destination.locationOf(name), walk.exclusive, label, seen);
}

void copyOneFile(const Walk&, Session& session, const HeldFile& source, const HeldFolder& destination,
                 const std::string& name, const std::string& label, const AlreadySeen& seen)
{
    copyFile(session, source.location(), destination.locationOf(name), label, seen);
}

// A copy whose destination took names as one is incomplete, whatever else it copied.
void finishCopy(const Walk& walk, const ShownName& destination)
{
    if (walk.takenAsOne == 0)
        return;
    throw clientError(KelmOstrel::ALREADY_EXISTS,
                      "the copy into " + noted(destination) + " is incomplete: " + std::to_string(walk.takenAsOne)
                          + (walk.takenAsOne == 1 ? " object was" : " objects were")
                          + " skipped whose name the destination takes for that of another");
}

// Removes the folder `name` of `parent`, emptied through `held`, if the name still leads
// to it: someone may have moved it away and put something else there meanwhile.
void removeEmptiedFolder(Session& session, const HeldFolder& parent, const std::string& name,
                         std::unique_ptr<HeldFolder> held)
{
    if (!parent.stillNames(name, *held))
        throw clientError(KelmOstrel::IN_USE, noted(held->shown()) + " was moved or replaced while its contents "
                                                  "were removed; what is in its place now is left as it is");
    // On Windows the hold keeps the folder from being removed, by this process too.
    held.reset();
    session.channel().RemoveDir(parent.locationOf(name));
}

void removeContents(Session& session, StepPool& steps, const HeldFolder& folder)
{
    std::vector<SiteEntry> entries = siteEntries(session, folder);
    // Declared last, so that its removals end before the hold of their folder.
    StepPool::Batch removals(steps);
    for (const SiteEntry& entry : entries) {
        stopIfInterrupted();
        ShownName shown = childShown(folder.shown(), entry.name);
        ObjectView found;
        if (entry.isFolder) {
            std::unique_ptr<HeldFolder> child = folder.enter(entry.name, shown, found);
            if (child) {
                removeContents(session, steps, *child);
                removeEmptiedFolder(session, folder, entry.name, std::move(child));
                continue;
            }
        } else if (LocalView::removalMayFollowLinks()) {
            found = folder.look(entry.name);
        }
        // A link goes itself, never what it leads to.
        if (found.link.isLink)
            removeSiteLink(session, folder.locationOf(entry.name), found.link);
        else
            removals.run([location = folder.locationOf(entry.name)](Session& session, const StepTurn&) {
                session.channel().RemoveFile(location);
            });
    }
    removals.finish();
}

// Runs a walk in which failures are shown with the user's own names, also those that
// leave the walk after its holds have ended.
template <typename Steps>
void walkShowingUserNames(Steps&& steps)
{
    Interruption::AbortableScope abortable;
    LocalView::ShownNamesScope names;
    try {
        steps();
    } catch (OstrelException& error) {
        LocalView::showUserNames(error);
        throw;
    }
}

// The walk's top folder on the site, a folder of the site itself, never through a link to
// one. The working folder counts as the site's own: the user connected to it by that name.
std::unique_ptr<HeldFolder> holdSiteFolder(Session& session, const Kelm::URI& location, const char* role)
{
    ShownName shown = siteShown(session, location);
    std::filesystem::path path = siteLocalPath(session, location);
    if (path.empty())
        throw clientError(KelmOstrel::NOT_SUPPORTED, std::string("cannot walk ") + shown.uri
                                                         + ": a walk needs a location with a local path");
    bool working = sameLocation(resolvedOnSite(session, location), session.workingDirectory());
    ObjectView found;
    std::unique_ptr<HeldFolder> held = HeldFolder::open(path, shown, working, found);
    if (!held)
        throw found.link.isLink ? linkRefusal(role, shown) : notAFolder(role, shown);
    return held;
}

// The top folder of a copy's destination and the folder that holds it, both held for the
// whole copy. The folder that is to hold the copy is held first, and a link in the place of
// the copy refused, before anything is made: a link there, planted or named, would take
// the copy wherever it leads.
struct TopDestination {
    std::unique_ptr<HeldFolder> parent;
    std::string name;
    ShownName shown;
    bool onSite = false;
    Destination destination;
};

TopDestination destinationIn(std::unique_ptr<HeldFolder> parent, const std::string& name, const ShownName& shown,
                             bool onSite)
{
    if (name.empty())
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "a copy into " + noted(shown) + " needs a name: give the destination in full");
    if (parent->look(name).link.isLink)
        throw linkRefusal("the destination", shown);
    TopDestination top;
    top.parent = std::move(parent);
    top.name = name;
    top.shown = shown;
    top.onSite = onSite;
    return top;
}

// Makes the copy's top folder unless it is there, and holds it.
void makeTopDestination(Walk& walk, TopDestination& top)
{
    ObjectView found;
    top.destination = makeDestination(walk, *top.parent, top.name, top.shown, top.onSite, found);
    if (!top.destination.folder)
        throw found.link.isLink ? linkRefusal("the destination", top.shown) : notAFolder("the destination", top.shown);
}

TopDestination siteDestination(Session& session, const Kelm::URI& destination)
{
    Kelm::URI absolute = resolvedOnSite(session, destination);
    std::unique_ptr<HeldFolder> parent = holdSiteFolder(session, parentLocation(absolute), "the destination folder");
    return destinationIn(std::move(parent), lastName(absolute), siteShown(session, destination), true);
}

TopDestination localDestination(const std::filesystem::path& destination)
{
    std::filesystem::path absolute = absoluteLocalPath(destination);
    ShownName parentShown{utf8Path(destination.parent_path().empty() ? localPath(".") : destination.parent_path()), ""};
    ObjectView found;
    std::unique_ptr<HeldFolder> parent = HeldFolder::open(absolute.parent_path(), parentShown, false, found);
    if (!parent)
        throw found.link.isLink ? linkRefusal("the destination folder", parentShown)
                                : notAFolder("the destination folder", parentShown);
    return destinationIn(std::move(parent), utf8Path(absolute.filename()), ShownName{utf8Path(destination), ""}, false);
}

} // namespace

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             std::ostream& warnings)
{
    walkShowingUserNames([&] {
        std::unique_ptr<HeldFolder> from = holdSiteFolder(session, source, "the folder");
        TopDestination to = localDestination(destination);
        std::filesystem::path sourcePath = siteLocalPath(session, source);
        if (!sourcePath.empty() && reachesInside(destination, sourcePath))
            throw clientError(KelmOstrel::INVALID_ARGUMENT,
                              "cannot copy " + shownLocation(source) + " into itself: " + shownLocalPath(utf8Path(destination)));
        StepPool steps(session, StepPool::extraChannelsFor(session), StepPool::kStepsBeforeChannels);
        Walk walk{session, warnings, steps, {}, {}, false, 0};
        makeTopDestination(walk, to);
        static const CopyKind kGet{true, false, getOneFile};
        copyContents(walk, kGet, *from, to.destination, lastName(resolvedOnSite(session, source)));
        finishCopy(walk, to.shown);
    });
}

void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings)
{
    walkShowingUserNames([&] {
        ShownName shown{utf8Path(source), ""};
        ObjectView found;
        // Not through a link, as on the site: one that someone puts in the folder's place
        // before it is held would lead the walk to copy whatever it leads to.
        std::unique_ptr<HeldFolder> from = HeldFolder::open(source, shown, false, found);
        if (!from)
            throw found.link.isLink ? linkRefusal("the folder", shown) : notAFolder("the folder", shown);
        TopDestination to = siteDestination(session, destination);
        std::filesystem::path destinationPath = siteLocalPath(session, destination);
        if (!destinationPath.empty() && reachesInside(destinationPath, source))
            throw clientError(KelmOstrel::INVALID_ARGUMENT,
                              "cannot copy " + shownLocalPath(utf8Path(source)) + " into itself: " + shownLocation(destination));
        StepPool steps(session, StepPool::extraChannelsFor(session), StepPool::kStepsBeforeChannels);
        Walk walk{session, warnings, steps, {}, {}, exclusive, 0};
        makeTopDestination(walk, to);
        static const CopyKind kPut{false, true, putOneFile};
        copyContents(walk, kPut, *from, to.destination, utf8Path(source.filename()));
        finishCopy(walk, to.shown);
    });
}

void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to, std::ostream& warnings)
{
    walkShowingUserNames([&] {
        Kelm::URI absoluteFrom = resolvedOnSite(session, from);
        Kelm::URI absoluteTo = resolvedOnSite(session, to);
        std::unique_ptr<HeldFolder> source = holdSiteFolder(session, from, "the folder");
        TopDestination destination = siteDestination(session, to);
        if (reachesWithin(absoluteTo, absoluteFrom))
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "cannot copy " + shownLocation(absoluteFrom)
                                                                + " into itself: " + shownLocation(absoluteTo));
        StepPool steps(session, StepPool::extraChannelsFor(session), StepPool::kStepsBeforeChannels);
        Walk walk{session, warnings, steps, {}, {}, false, 0};
        makeTopDestination(walk, destination);
        static const CopyKind kCopy{true, true, copyOneFile};
        copyContents(walk, kCopy, *source, destination.destination, lastName(absoluteFrom));
        finishCopy(walk, destination.shown);
    });
}

void removeTree(Session& session, const Kelm::URI& location)
{
    walkShowingUserNames([&] {
        Kelm::URI absolute = resolvedOnSite(session, location);
        std::string name = lastName(absolute);
        // A drive ("file:///C:/") and a share have a last name, but no folder holds them.
        if (name.empty() || isRootPath(utf8Path(siteLocalPath(session, absolute))))
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "refusing to remove the root " + shownLocation(absolute));
        // "rm -r ." or "rm -r .." would take the connection's own folder with it.
        const std::string refusal =
            "refusing to remove the working folder or one that holds it: " + shownLocation(absolute);
        if (isWithin(session.workingDirectory(), absolute))
            throw clientError(KelmOstrel::INVALID_ARGUMENT, refusal);
        // A link named by the user goes itself; what it leads to stays.
        LocalView::LinkInfo link = siteLinkInfo(session, location);
        if (link.isLink) {
            removeSiteLink(session, location, link);
            return;
        }
        // The working folder by another path, where the connection reached it through a link.
        if (reachesWithin(session.workingDirectory(), absolute))
            throw clientError(KelmOstrel::INVALID_ARGUMENT, refusal);

        Kelm::URI parentFolder = parentLocation(absolute);
        ShownName parentShown = siteShown(session, parentFolder);
        std::filesystem::path parentPath = siteLocalPath(session, parentFolder);
        ObjectView found;
        // The folders above the one named are the user's way to it, links included.
        std::unique_ptr<HeldFolder> parent = HeldFolder::open(parentPath, parentShown, true, found);
        if (!parent)
            throw notAFolder("the folder", parentShown);
        ShownName shown = siteShown(session, location);
        std::unique_ptr<HeldFolder> folder = parent->enter(name, shown, found);
        if (!folder) {
            // Made a link since it was looked at: the link goes itself.
            if (!found.link.isLink)
                throw notAFolder("the folder", shown);
            removeSiteLink(session, parent->locationOf(name), found.link);
            return;
        }
        StepPool steps(session, StepPool::extraChannelsFor(session), StepPool::kStepsBeforeChannels);
        removeContents(session, steps, *folder);
        removeEmptiedFolder(session, *parent, name, std::move(folder));
    });
}

} // namespace OstrelClient
