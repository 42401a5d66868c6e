#ifndef OSTREL_HOST_SITEOPERATIONS_H
#define OSTREL_HOST_SITEOPERATIONS_H

#include "host/system/FileState.h"
#include "host/system/LocalView.h"

#include <Kelm/URI.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace OstrelClient {

class Session;
class StepTurn;

// The single steps that commands and tree walks are made of. Each throws OstrelException.

// Whether the location names an existing folder (FileNameExists, then IsDirectory); a
// pipe, a device or a socket is none.
bool isSiteFolder(Session& session, const Kelm::URI& location);

// Whether an object (of any kind) is at the location: by its local path where it has one,
// a system call where FileNameExists is a request; else, or when the system cannot say
// there, by FileNameExists.
bool siteObjectExists(Session& session, const Kelm::URI& location);

// MkDir, accepting a folder that exists already.
void makeSiteFolder(Session& session, const Kelm::URI& location);

// How the messages of one file's transfer name it. A walk may reach an object through a
// folder it holds open (file:///proc/self/fd/N/NAME, /proc/self/fd/N/NAME); the messages
// still show the user's own names: a site's as shownLocation gives them, a local file's as
// utf8Path does. Made from a string, it holds the progress line's label only, and messages
// show the locations and paths that the step is given.
struct TransferNames {
    TransferNames(const std::string& progressLabel = std::string()) : label(progressLabel) {}
    TransferNames(const char* progressLabel) : label(progressLabel) {}
    std::string label;
    std::string source;      // empty: the source as given
    std::string destination; // empty: the destination as given
};

// What a walk has seen already of one file that it copies, so that the step does not look
// again. The step still checks at its end what others can change meanwhile: the source's
// size and time, and what has the destination's name when the copy takes it.
struct AlreadySeen {
    // The source is a file that the walk holds: no folder, pipe or device, a link only as the
    // file it leads to, and not the destination (which does not exist, or is in another folder).
    bool sourceIsFile = false;
    // Its size and last-write time when the walk looked at it, where the look gave them.
    bool sourceStateKnown = false;
    FileState sourceState;
    // The file the walk holds, by which the step's end looks at the source again (null: by
    // its path). It outlives the step.
    const LocalView::HeldFile* heldSource = nullptr;
    // Nothing had the destination's name when the walk looked: the walk made its folder, or
    // that folder's entries lack the name.
    bool destinationMissing = false;
    // The walk made the destination's folder itself: nothing in it is older than the walk.
    bool inFolderMade = false;
    // When the step may give the destination its name (null: at once). A turn that comes
    // after an earlier step's failure undoes the copy instead, as an abort does.
    const StepTurn* turn = nullptr;
};

// The copies of one file. Only files are copied: a source that is a pipe, a device or a
// socket (or leads to one) is refused with NOT_A_FILE, and so is such a destination; only
// put reads what it is given as a stream, as it reads standard input. A destination appears
// only when complete, and a file that was there stays as it was until then (see
// SiteReplacement and LocalOutput). A source whose size or last-write time at the end
// differs from the start fails the copy (IN_USE, "SOURCE changed while it was copied") and
// nothing is replaced. An interruption before the destination gets its name aborts; one
// that comes later fails with ABORTED saying that the destination is whole.

// GetData of one file into a local file.
void getFile(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             const TransferNames& names, const AlreadySeen& seen = AlreadySeen());

// GetData of one file into a stream of the caller's (standard output): what the stream took
// stays there, also when the copy fails.
void getToStream(Session& session, const Kelm::URI& source, std::ostream& destination, const TransferNames& names,
                 const AlreadySeen& seen = AlreadySeen());

// PutData of one local file. Refuses to send a file onto itself.
void putFile(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             const TransferNames& names, const AlreadySeen& seen = AlreadySeen());

// PutData from a stream of the caller's (standard input).
void putFromStream(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
                   const TransferNames& names);

// RemoteCopy of one file. Refuses to copy a file onto itself.
void copyFile(Session& session, const Kelm::URI& from, const Kelm::URI& to, const TransferNames& names,
              const AlreadySeen& seen = AlreadySeen());

// The destination of a put or cp of one file, reached through a hold of the folder that
// holds it (see HeldFolder) for as long as the object lives, as a walk reaches its objects:
// someone renaming that folder, or exchanging it for a link, while the file is written then
// cannot lead the partial file, the old version's move aside and the rename into another
// folder. Where no hold can be made (no /proc; a folder that is missing or cannot be
// opened), the destination is reached by its path and the channel says what it meets there.
class HeldDestination {
public:
    HeldDestination(Session& session, const Kelm::URI& destination, const std::string& label);
    HeldDestination(const HeldDestination&) = delete;
    HeldDestination& operator=(const HeldDestination&) = delete;

    const Kelm::URI& location() const { return reached; }
    // The progress label given, and the destination as the user named it.
    const TransferNames& names() const { return transferNames; }

    // Runs the step, whose failures name what it reached through the hold by the user's names.
    void run(const std::function<void()>& step);

private:
    // Before the hold, so that it ends after it.
    LocalView::ShownNamesScope shownNames;
    std::unique_ptr<LocalView::HeldFolder> folder;
    Kelm::URI reached;
    TransferNames transferNames;
};

// The location made absolute against the channel's working directory.
Kelm::URI resolvedOnSite(Session& session, const Kelm::URI& location);

// The local path of a site location of the file: scheme, or an empty path for other schemes.
std::filesystem::path siteLocalPath(Session& session, const Kelm::URI& location);

// The site's object seen by its local path without following it (not a link for other
// schemes, which have no local path).
LocalView::LinkInfo siteLinkInfo(Session& session, const Kelm::URI& location);

// Refuses (NOT_SUPPORTED) to remove a link that the system would follow when removing it,
// which would remove its target instead.
void checkRemovalStaysOnLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link);
// The same for moving a link, which would move its target out of its folder instead.
void checkMoveStaysOnLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link);
// The same for replacing a link, which removes it first; `shownLocation` names it.
void checkReplacementStaysOnLink(const std::string& shownLocation, const LocalView::LinkInfo& link);

// Removes the link itself, never what it leads to: RemoveDir for a link removed as a folder,
// RemoveFile otherwise, after checkRemovalStaysOnLink.
void removeSiteLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link);

// Throws ABORTED when an interruption was requested during the current operation: walks
// call it between their steps.
void stopIfInterrupted();

} // namespace OstrelClient

#endif
