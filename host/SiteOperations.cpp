#include "host/SiteOperations.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/LocalFiles.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/SiteReplacement.h"
#include "host/StepPool.h"
#include "host/TransferOutcome.h"
#include "host/system/FileState.h"
#include "host/system/Interruption.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"
#include "host/system/StandardInput.h"

#include <memory>

namespace OstrelClient {

using KelmOstrel::NetChannelListener;
using KelmOstrel::OstrelException;

namespace {

// The same file by its path or as the same object: through a link, or a second hard link.
bool sameLocalObject(const std::filesystem::path& first, const std::filesystem::path& second)
{
    return sameLocalPath(first, second) || LocalView::isSameObject(first, second);
}

std::string shownSite(Session& session, const Kelm::URI& location, const std::string& name)
{
    return name.empty() ? shownLocation(resolvedOnSite(session, location)) : name;
}

std::string shownLocal(const std::filesystem::path& path, const std::string& name)
{
    return shownLocalPath(name.empty() ? utf8Path(path) : name);
}

// A copy's source of the site must be a file: a pipe without a writer gives an empty file
// at once, and a device such as /dev/zero never ends.
void refuseSpecialSource(Session& session, const Kelm::URI& source, const std::string& shownSource)
{
    const std::filesystem::path local = siteLocalPath(session, source);
    if (local.empty())
        return;
    if (const char* kind = LocalView::specialObjectKind(local, true))
        throw clientError(KelmOstrel::NOT_A_FILE, "not copying " + shownSource + ": it is " + kind + ", not a file");
}

KelmOstrel::OstrelException sourceChanged(const std::string& shownSource)
{
    return clientError(KelmOstrel::IN_USE, shownSource + " changed while it was copied");
}

// A copy's source of the site, looked at when the copy starts and again when it ends, by one
// means throughout: by its local path where it has one (a system call, where the channel
// takes two requests), else by the channel.
class SourceWatch {
public:
    SourceWatch(Session& session, const Kelm::URI& location, const AlreadySeen& seen)
        : session(session), location(location), local(siteLocalPath(session, location))
    {
        // A walk's look at the file is the start: taken by the same means, a moment earlier.
        if (!local.empty() && seen.sourceStateKnown) {
            start = seen.sourceState;
            held = seen.heldSource;
            return;
        }
        if (local.empty() || !LocalView::fileState(local, start)) {
            local.clear();
            start = channelState();
        }
    }

    // Whether it is no longer as it was at the start; one that has gone has changed.
    bool changed()
    {
        FileState now;
        if (held)
            return !held->currentState(now) || now != start;
        if (!local.empty())
            return !LocalView::fileState(local, now) || now != start;
        try {
            return channelState() != start;
        } catch (const OstrelException& error) {
            if (error.category == KelmOstrel::NOT_FOUND)
                return true;
            throw;
        }
    }

private:
    FileState channelState()
    {
        FileState state;
        session.channel().GetFileSize(location, state.size);
        Kelm::TimeStamp created, modified, accessed;
        session.channel().GetTimeStamp(location, created, modified, accessed);
        state.modified = modified.GetValue();
        return state;
    }

    Session& session;
    Kelm::URI location;
    std::filesystem::path local;
    const LocalView::HeldFile* held = nullptr;
    FileState start;
};

// After the destination has got its name: an interruption that came meanwhile is too late
// to keep the old version, and is told so, with its own exit code.
void reportLateInterruption(const std::string& shownDestination)
{
    if (Interruption::requested())
        throw reportedTransferFailure(OstrelException(KelmOstrel::ABORTED), DestinationAfterFailure::Whole,
                                      shownDestination);
}

// The end of a transfer into a replacement: nothing is replaced when the source changed or
// an interruption came.
void completeReplacement(SiteReplacement& replacement, bool sourceHasChanged, const std::string& shownSource,
                         const StepTurn* turn)
{
    if (sourceHasChanged)
        replacement.abandon(sourceChanged(shownSource));
    if (turn && !turn->awaitTurn())
        replacement.abandon(OstrelException(KelmOstrel::ABORTED));
    replacement.commit();
    reportLateInterruption(replacement.shownDestination());
}

} // namespace

bool isSiteFolder(Session& session, const Kelm::URI& location)
{
    // No folder, and the channel under Wine cannot even ask whether a Unix pipe exists.
    const std::filesystem::path local = siteLocalPath(session, location);
    if (!local.empty() && LocalView::specialObjectKind(local, true))
        return false;
    bool exists = false;
    session.channel().FileNameExists(location, exists);
    if (!exists)
        return false;
    bool isDirectory = false;
    session.channel().IsDirectory(location, isDirectory);
    return isDirectory;
}

bool siteObjectExists(Session& session, const Kelm::URI& location)
{
    bool exists = false;
    const std::filesystem::path local = siteLocalPath(session, location);
    if (!local.empty() && LocalView::objectExists(local, exists))
        return exists;
    session.channel().FileNameExists(location, exists);
    return exists;
}

void makeSiteFolder(Session& session, const Kelm::URI& location)
{
    try {
        session.channel().MkDir(location);
    } catch (const OstrelException& error) {
        if (error.category != KelmOstrel::ALREADY_EXISTS || !isSiteFolder(session, location))
            throw;
    }
}

Kelm::URI resolvedOnSite(Session& session, const Kelm::URI& location)
{
    return absoluteLocation(location, session.workingDirectory());
}

std::filesystem::path siteLocalPath(Session& session, const Kelm::URI& location)
{
    Kelm::URI absolute = resolvedOnSite(session, location);
    if (!absolute.HasScheme("file"))
        return std::filesystem::path();
    return localPath(absolute.GetLocalPath());
}

LocalView::LinkInfo siteLinkInfo(Session& session, const Kelm::URI& location)
{
    std::filesystem::path path = siteLocalPath(session, location);
    // "link/" would be looked at through the link.
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path.empty() ? LocalView::LinkInfo() : LocalView::linkInfo(path);
}

namespace {

// A system that follows a link when removing it follows it when moving it too; either
// action would then reach the link's target instead of the link.
void checkActionStaysOnLink(const std::string& shownLocation, const LocalView::LinkInfo& link, const char* doing,
                            const char* followedWhen, const char* targetWould, const char* action)
{
    if (link.removalReachesTarget)
        throw clientError(KelmOstrel::NOT_SUPPORTED,
                          std::string("not ") + doing + " " + shownLocation + ": it is a link that this system follows "
                              + "when " + followedWhen + ", so its target would " + targetWould + " instead; " + action
                              + " the link with the system's own tools");
}

} // namespace

void checkRemovalStaysOnLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link)
{
    checkActionStaysOnLink(shownLocation(resolvedOnSite(session, location)), link, "removing", "removing", "go",
                           "remove");
}

void checkMoveStaysOnLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link)
{
    checkActionStaysOnLink(shownLocation(resolvedOnSite(session, location)), link, "moving", "moving", "move",
                           "move");
}

void checkReplacementStaysOnLink(const std::string& shownLocation, const LocalView::LinkInfo& link)
{
    // A replacement removes the old file first.
    checkActionStaysOnLink(shownLocation, link, "replacing", "removing", "go", "remove");
}

void removeSiteLink(Session& session, const Kelm::URI& location, const LocalView::LinkInfo& link)
{
    checkRemovalStaysOnLink(session, location, link);
    // "link/" would name what the link leads to.
    Kelm::URI itself = resolvedOnSite(session, location);
    std::string path = itself.GetPath();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    itself.SetPath(path);
    if (link.removedAsFolder)
        session.channel().RemoveDir(itself);
    else
        session.channel().RemoveFile(itself);
}

void getFile(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             const TransferNames& names, const AlreadySeen& seen)
{
    // From the partial file's creation to its rename, an interruption becomes an abort,
    // whose way out removes the partial file; outside the transfer it would end the process at once.
    Interruption::AbortableScope abortable;
    LocalOutput output(destination, names.destination, seen.destinationMissing);
    Interruption::EndNotice notice(output.shownWrittenFile() + " may be left incomplete");
    try {
        getToStream(session, source, output.stream(), names, seen);
    } catch (const OstrelException& error) {
        // The channel can only say that the stream failed; the local file knows why.
        if (error.category == KelmOstrel::STREAM_ERROR && output.writeFailed())
            throw output.writeFailure();
        throw;
    }
    stopIfInterrupted();
    // The partial file goes with the output when the turn does not come.
    if (seen.turn && !seen.turn->awaitTurn())
        throw OstrelException(KelmOstrel::ABORTED);
    output.commit();
    reportLateInterruption(shownLocal(destination, names.destination));
}

void getToStream(Session& session, const Kelm::URI& source, std::ostream& destination, const TransferNames& names,
                 const AlreadySeen& seen)
{
    const std::string shownSource = shownSite(session, source, names.source);
    try {
        if (!seen.sourceIsFile)
            refuseSpecialSource(session, source, shownSource);
        SourceWatch watch(session, source, seen);
        session.runObserved(names.label, ProgressUnits::Bytes, [&](NetChannelListener* listener) {
            session.channel().GetData(source, destination, listener, true);
        });
        if (watch.changed())
            throw sourceChanged(shownSource);
    } catch (const OstrelException& error) {
        throw withShownLocation(error, shownLocation(resolvedOnSite(session, source)), shownSource);
    }
}

namespace {

// The transfer into a partial file, which it creates new.
void runPut(Session& session, std::istream& source, const Kelm::URI& partial, const std::string& label)
{
    session.runObserved(label, ProgressUnits::Bytes, [&](NetChannelListener* listener) {
        session.channel().PutData(source, partial, true, listener, true);
    });
}

} // namespace

void putFile(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             const TransferNames& names, const AlreadySeen& seen)
{
    const std::string shownSource = shownLocal(source, names.source);
    // Nothing at the destination cannot be the source.
    std::filesystem::path target = seen.destinationMissing ? std::filesystem::path() : siteLocalPath(session, destination);
    if (!target.empty() && sameLocalObject(source, target))
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "cannot send " + shownSource + " onto itself: "
                                                            + shownSite(session, destination, names.destination));
    Interruption::AbortableScope abortable;
    LocalInput input(source, names.source, seen.sourceIsFile);
    FileState before = seen.sourceState;
    const bool comparable = seen.sourceStateKnown || input.state(before);
    SiteReplacement replacement(session, destination, exclusive, names, seen);
    stopIfInterrupted();
    try {
        replacement.write(true, [&](const Kelm::URI& partial) { runPut(session, input.stream(), partial, names.label); });
    } catch (const OstrelException& error) {
        // The channel can only say that the stream failed; the local file knows why.
        replacement.abandon(error.category == KelmOstrel::STREAM_ERROR && input.readFailed() ? input.readFailure()
                                                                                              : error);
    }
    FileState after;
    completeReplacement(replacement, comparable && (!input.state(after) || after != before), shownSource, seen.turn);
}

void putFromStream(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
                   const TransferNames& names)
{
    Interruption::AbortableScope abortable;
    SiteReplacement replacement(session, destination, exclusive, names, AlreadySeen());
    stopIfInterrupted();
    try {
        replacement.write(true, [&](const Kelm::URI& partial) { runPut(session, source, partial, names.label); });
    } catch (const OstrelException& error) {
        OstrelException cause = error;
        if (error.category == KelmOstrel::STREAM_ERROR && &source == &StandardInput::stream() && StandardInput::failed())
            cause = clientError(StandardInput::failure().category, "cannot read standard input",
                                StandardInput::failure().text, StandardInput::failure().code);
        replacement.abandon(cause);
    }
    completeReplacement(replacement, false, std::string(), nullptr);
}

void copyFile(Session& session, const Kelm::URI& from, const Kelm::URI& to, const TransferNames& names,
              const AlreadySeen& seen)
{
    Kelm::URI absoluteFrom = resolvedOnSite(session, from);
    Kelm::URI absoluteTo = resolvedOnSite(session, to);
    const std::string shownFrom = shownSite(session, from, names.source);
    bool same = absoluteFrom == absoluteTo;
    // Nothing at the destination cannot be the source.
    if (!same && !seen.destinationMissing && absoluteFrom.HasScheme("file") && absoluteTo.HasScheme("file"))
        same = sameLocalObject(localPath(absoluteFrom.GetLocalPath()), localPath(absoluteTo.GetLocalPath()));
    if (same)
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "cannot copy a file onto itself: " + shownFrom);
    Interruption::AbortableScope abortable;
    std::unique_ptr<SourceWatch> watch;
    try {
        if (!seen.sourceIsFile)
            refuseSpecialSource(session, from, shownFrom);
        watch.reset(new SourceWatch(session, from, seen));
    } catch (const OstrelException& error) {
        throw withShownLocation(error, shownLocation(absoluteFrom), shownFrom);
    }
    SiteReplacement replacement(session, to, false, names, seen);
    stopIfInterrupted();
    bool sourceHasChanged = false;
    try {
        replacement.write(false, [&](const Kelm::URI& partial) {
            session.runObserved(names.label, ProgressUnits::CopiedBytes, [&](NetChannelListener* listener) {
                session.channel().RemoteCopy(from, partial, listener, true);
            });
        });
        sourceHasChanged = watch->changed();
    } catch (const OstrelException& error) {
        replacement.abandon(withShownLocation(error, shownLocation(absoluteFrom), shownFrom));
    }
    completeReplacement(replacement, sourceHasChanged, shownFrom, seen.turn);
}

HeldDestination::HeldDestination(Session& session, const Kelm::URI& destination, const std::string& label)
    : reached(destination), transferNames(label)
{
    const Kelm::URI absolute = resolvedOnSite(session, destination);
    const std::string path = absolute.GetPath();
    // "dir/" names no file in a folder: the step refuses it as it is.
    if (path.empty() || path.back() == '/')
        return;
    const Kelm::URI folderLocation = siblingLocation(absolute, "");
    const std::filesystem::path folderPath = siteLocalPath(session, folderLocation);
    if (folderPath.empty())
        return;
    LocalView::ObjectView found;
    try {
        // The folders on the way are the user's, links included.
        const LocalView::ShownName shown{utf8Path(folderPath), shownLocation(folderLocation)};
        folder = LocalView::HeldFolder::open(folderPath, shown, true, found);
    } catch (const OstrelException&) {
        // Missing, or no hold here: reached by its path, where the channel says what is wrong.
        return;
    }
    // By its path, the steps would meet whatever each finds there, should someone make it
    // a folder again meanwhile. Win32 says "path not found" of a file on the way.
    if (!folder)
        throw clientError(KelmOstrel::NOT_FOUND, "cannot write " + shownLocation(absolute) + ": "
                                                     + shownLocation(folderLocation) + " is not a folder");
    reached = folder->locationOf(lastName(absolute));
    transferNames.destination = shownLocation(absolute);
}

void HeldDestination::run(const std::function<void()>& step)
{
    try {
        step();
    } catch (OstrelException& error) {
        LocalView::showUserNames(error);
        throw;
    }
}

void stopIfInterrupted()
{
    if (Interruption::requested())
        throw OstrelException(KelmOstrel::ABORTED);
}

} // namespace OstrelClient
