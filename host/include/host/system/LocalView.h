#ifndef OSTREL_HOST_SYSTEM_LOCALVIEW_H
#define OSTREL_HOST_SYSTEM_LOCALVIEW_H

#include "host/system/FileState.h"

#include <OstrelLAN/OstrelException.h>

#include <Kelm/URI.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// LocalView: the client's look at the site's own disk, beside the channel.
//
// Why it exists: the channel tells a site's names, kinds, sizes and times, but not which
// objects are links and what removing or moving one reaches, which hold no file's data
// (pipes, devices), which object a name reaches now, whether two names are one object, or
// whether this user may write a file. The client needs each of these to act only on what
// the user named, and it can learn them: the module runs in the client's own process, and
// a site of a file: URI is a folder of a local disk or a mount, so the client's own calls
// to the system reach the very objects that the channel acts on. Every such look of the
// client goes through this adapter, for the site and for the local side of a copy alike; a
// site without a local path is seen through the channel only.
//
// It looks in two ways. A single-file step looks at an object by its path, just before it
// acts (the functions below). A walk checks each object and then acts on it, and anyone else
// working in the same folders can change what a path names between the two; so a walk holds
// every folder it stands in and reaches everything in it through that hold, never again by
// a path from the top, and checks once a folder that the hold is a real folder, and the one
// it named (HeldFolder).
//
// How a folder is held differs by system:
// - POSIX: an open descriptor of the folder (opened relative to its held parent, never
//   through a link), whose objects are named to the channel and to the client's own file
//   calls as /proc/self/fd/N/NAME: the module runs in this process, so the kernel resolves
//   that through the held folder, whatever its name does meanwhile, and NAME is one
//   component (a listed name never holds a separator and is never a dot segment). Without
//   /proc a folder cannot be held and the walk is refused. A file that a copy reads is
//   opened here first (O_PATH, without following it unless it is a link to a file) and named
//   as /proc/self/fd/F, so that the copy reads exactly the object that was looked at.
// - Windows: a handle opened without FILE_SHARE_DELETE, so that nobody can rename, remove or
//   replace the folder while the walk is inside it; the folders above the walk's own are
//   held the same way, since Wine lets a folder above a held one be renamed. Objects are
//   named by their ordinary paths, which every held folder keeps meaning the same object.
//
// On a network share the server looks each name up itself: a hold binds the programs of
// this system, not those of the server.
//
// Messages never show the names through a hold: during a walk, shownText() turns them back
// into the user's own paths and URIs.

namespace OstrelClient {
namespace LocalView {

// What the client's walks need to know of a local object without going through it: whether
// it is a link (on Windows any reparse point: symbolic link, junction, mount point) and what
// it leads to.
struct LinkInfo {
    bool isLink = false;
    // Removing or moving it would remove or move what it leads to, not the link: Wine shows a
    // Unix link as a reparse point of no kind, or not at all, and its DeleteFileW,
    // RemoveDirectoryW and MoveFileW act on the target.
    bool removalReachesTarget = false;
    // Removed as a folder: on POSIX when its target is one, on Windows when the link itself
    // is marked as one (as a directory link is, also when it dangles).
    bool removedAsFolder = false;
    // Its target is a regular file, whose data a copy can read through the link.
    bool leadsToFile = false;
};

// ---- Looks by path, for single-file steps

// The object at `path` seen without following it; a missing object is not a link. Throws
// OstrelException when the object cannot be looked at.
LinkInfo linkInfo(const std::filesystem::path& path);

// The absolute path by which the system reaches `path`, the links of every component
// followed; where the object is missing, that of the nearest folder that exists with the
// rest as written. Empty when the system cannot say. For comparisons: on Windows the
// result may be in upper case.
std::filesystem::path withLinksFollowed(const std::filesystem::path& path);

// Whether a folder is at `path`: `throughLink`, what a link there leads to; else the object
// itself. False when the system cannot say.
bool isFolder(const std::filesystem::path& path, bool throughLink);

// Whether the two paths reach one object (a link and its target, two hard links); false when
// either cannot be looked at.
bool isSameObject(const std::filesystem::path& first, const std::filesystem::path& second);

// What a single-file step must know of an object before it reads or replaces it, which the
// channel cannot tell: a pipe or a device from a file, a file that may be written from one
// that may not.

// "a pipe", "a device" or "a socket" for an object that holds no file's data, else null.
// Reading a pipe waits for its writer or ends at once, a device may never end, and writing
// into one hands the data to whoever reads it. `throughLink`: what a link there leads to,
// as reading follows links; else the object itself, as a replacement acts on a link itself.
// A missing object, or one that cannot be looked at, is none: the step then fails its own way.
// On Windows the devices include the names that the system keeps for them (NUL, CON, COM1).
const char* specialObjectKind(const std::filesystem::path& path, bool throughLink);

// Whether an object (of any kind, a dangling link too) is at `path`, in `exists`; false when
// the system cannot say (a refused access, an object that Wine cannot look at).
bool objectExists(const std::filesystem::path& path, bool& exists);

// The size and last-write time of the file that `path` leads to, as the channel gives them;
// false when the system cannot say.
bool fileState(const std::filesystem::path& path, FileState& state);

// Whether the object at `path` itself (a link is not followed) is a file with the
// read-only attribute: on POSIX, without write permission for anyone, as the channel takes it.
bool isReadOnlyFile(const std::filesystem::path& path);

// The system's refusal to let this process write the existing file at `path` (its
// permissions, a read-only file system), or no error when it may. Opens nothing for writing
// on POSIX; on Windows an open for writing that neither changes nor truncates the file.
std::error_code writeRefusal(const std::filesystem::path& path);

// ---- Holds, for walks

// An object's identity on its system: device and inode, or volume and file index.
struct ObjectIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    bool operator==(const ObjectIdentity& other) const { return volume == other.volume && object == other.object; }
    bool operator!=(const ObjectIdentity& other) const { return !(*this == other); }
};

enum class ObjectKind {
    Missing,
    File,
    Folder,
    // A pipe, device or socket: reading one may wait for ever or never end.
    Special,
};

// What an object of a held folder is, seen without going through it. For a link, `kind` is
// what it leads to (Missing when it leads nowhere) and `link` says how it is removed.
struct ObjectView {
    ObjectKind kind = ObjectKind::Missing;
    LinkInfo link;
};

// How the user knows a held object: the local path, and for an object of the site its URI.
struct ShownName {
    std::string path;
    std::string uri;
};

class HeldFile;

// A folder held for as long as the object lives. Every call throws OstrelException, with
// the user's own names, when the system fails.
class HeldFolder {
public:
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Holds the folder at `path`, the top of a walk. With `mayBeLink` a link there is
    // followed (the folder a connection was made to by that name); otherwise a link, or
    // anything that is not a folder, is not held: the result is empty and `found` says what
    // is there. A folder that is missing or cannot be opened fails with the system's
    // reason; where no folder can be held at all, the walk is refused (NOT_SUPPORTED).
    static std::unique_ptr<HeldFolder> open(const std::filesystem::path& path, const ShownName& shown,
                                            bool mayBeLink, ObjectView& found);

    // Holds the folder `name` of this one, never through a link; empty, with `found` saying
    // what is there, when it is not a folder.
    std::unique_ptr<HeldFolder> enter(const std::string& name, const ShownName& shown, ObjectView& found) const;

    // The folder, and its object `name`, as the client's file calls and the channel reach
    // them through the hold.
    std::filesystem::path path() const;
    std::filesystem::path pathOf(const std::string& name) const;
    Kelm::URI location() const;
    Kelm::URI locationOf(const std::string& name) const;

    const ShownName& shown() const { return shownName; }
    ObjectIdentity identity() const { return heldIdentity; }

    // The object `name` seen without following it: one query of the system.
    ObjectView look(const std::string& name) const;

    // The names of a local folder's entries, as the system lists them (the channel lists the
    // site's).
    std::vector<std::string> entryNames() const;

    // Makes the folder `name` in this local one; false when a folder was there already.
    // `shown` names it in the failure.
    bool makeFolder(const std::string& name, const ShownName& shown) const;

    // Whether `name` still names the folder that `child` holds, just before it is removed by
    // that name.
    bool stillNames(const std::string& name, const HeldFolder& child) const;

    // Whether this folder takes `later` for the object written as `earlier`: `later` reaches
    // an object, and the folder's entries do not hold both names (as a case-blind folder
    // holds "A.txt" only and finds it by "a.txt" too).
    bool takesAsOne(const std::string& earlier, const std::string& later) const;

    // What is at `name`, from the folder's entries, which the first call reads at once: the
    // cheaper look for a folder that a copy merges into. A name that is not listed but that
    // the folder may take for a listed one (nameFoldKey) is looked at; so is, on Windows, an
    // entry that shows as a file (Wine shows a link to a file, and a pipe, as a file).
    ObjectView lookListed(const std::string& name) const;

private:
    struct Handles;
    HeldFolder(std::unique_ptr<Handles> handles, const std::filesystem::path& path, const ShownName& shown);

    // The folder's entries by name, as far as they tell.
    std::map<std::string, ObjectView> readEntries() const;
    // What a listed entry is, looked at closer where the entry cannot tell.
    ObjectView closerLook(const std::string& name, const ObjectView& listed) const;

    std::unique_ptr<Handles> handles;
    // The path the folder was opened by, for the system's own (Windows) calls.
    std::filesystem::path openedPath;
    ShownName shownName;
    ObjectIdentity heldIdentity;

    mutable bool listingRead = false;
    mutable std::map<std::string, ObjectView> listedByName;
    mutable std::set<std::string> listedKeys;

    friend class HeldFile;
};

// A file of a held folder that a copy reads, looked at once: view() says what it is, and
// path() and location() reach that same object.
class HeldFile {
public:
    HeldFile(const HeldFolder& folder, const std::string& name, const ShownName& shown);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const ObjectView& view() const { return found; }
    std::filesystem::path path() const;
    Kelm::URI location() const;
    // The size and last-write time of the file reached, as the look saw them, in `state`;
    // false where the look does not tell them (Windows), or reached no file.
    bool lookedState(FileState& state) const;
    // The size and last-write time of the file reached, as they are now, in `state`: on POSIX
    // of the held object itself, on Windows by its path; false when the system cannot say.
    bool currentState(FileState& state) const;

private:
    ObjectView found;
    bool stateSeen = false;
    FileState seenState;
    std::filesystem::path reached;
    Kelm::URI reachedLocation;
    // POSIX: the descriptor through which the file is reached.
    int descriptor = -1;
};

// Whether removing an object by its name may remove what a link there leads to (Wine's
// DeleteFileW does so for a Unix link that it shows as a file): then a walk looks at each
// object before it removes it.
bool removalMayFollowLinks();

// Marks a walk for as long as it lives: shownText() knows the user's name of every hold made
// meanwhile, also once that hold has ended, so that a failure that leaves the walk, and with
// it the holds, is still shown with the user's names. When it ends, they are forgotten.
class ShownNamesScope {
public:
    ShownNamesScope();
    ~ShownNamesScope();
    ShownNamesScope(const ShownNamesScope&) = delete;
    ShownNamesScope& operator=(const ShownNamesScope&) = delete;
};

// `text` with every name through a hold of the current walk written as the user's own path
// or URI.
std::string shownText(const std::string& text);

// The same for the fields of a failure that a message is made of.
void showUserNames(KelmOstrel::OstrelException& error);

} // namespace LocalView
} // namespace OstrelClient

#endif
