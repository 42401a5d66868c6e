#include "host/SiteOperations.h"

#include "host/ErrorReport.h"
#include "host/Interruption.h"
#include "host/LocalFiles.h"
#include "host/LocalPath.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/StandardInput.h"
#include "host/TransferOutcome.h"

#include <cstdint>

namespace OstrelClient {

using KelmOstrel::NetChannelListener;
using KelmOstrel::OstrelException;

namespace {

// The same file by its path or as the same object: through a link, or a second hard link.
bool sameLocalObject(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::error_code error;
    return sameLocalPath(first, second) || (std::filesystem::equivalent(first, second, error) && !error);
}

// How much of a source stream the channel took: whether it read to the end, and how many
// bytes that was when the stream can tell (-1 when it cannot).
struct SourceConsumption {
    bool whole = false;
    std::int64_t bytes = -1;
};

SourceConsumption consumptionOf(std::istream& source)
{
    SourceConsumption consumption;
    consumption.whole = source.eof() && !source.bad();
    if (consumption.whole) {
        source.clear();
        std::istream::pos_type position = source.tellg();
        if (position != std::istream::pos_type(-1))
            consumption.bytes = static_cast<std::int64_t>(position);
    }
    return consumption;
}

// Asks the site what a failed transfer left at `destination`. `opened`: the request got as
// far as its first progress notification, which the channel gives once the destination is
// open. An aborted transfer whose source was read to the end and whose destination holds
// every byte of it had completed.
DestinationAfterFailure destinationAfter(Session& session, const OstrelException& error, const Kelm::URI& destination,
                                         bool opened, SourceConsumption source)
{
    if (!opened)
        return DestinationAfterFailure::Untouched;
    try {
        bool exists = false;
        session.channel().FileNameExists(destination, exists);
        if (!exists)
            return DestinationAfterFailure::Gone;
        if (error.category != KelmOstrel::ABORTED || !source.whole)
            return DestinationAfterFailure::Incomplete;
        if (source.bytes < 0)
            return DestinationAfterFailure::Whole;
        std::uint64_t size = 0;
        session.channel().GetFileSize(destination, size);
        return size == static_cast<std::uint64_t>(source.bytes) ? DestinationAfterFailure::Whole
                                                                : DestinationAfterFailure::Incomplete;
    } catch (const OstrelException&) {
        return DestinationAfterFailure::Unknown;
    }
}

// The failure of a transfer onto the site, with what it left at its destination.
OstrelException transferFailure(Session& session, const OstrelException& error, const Kelm::URI& destination,
                                SourceConsumption source)
{
    bool opened = session.progressNotifications() > 0;
    DestinationAfterFailure state = destinationAfter(session, error, destination, opened, source);
    return reportedTransferFailure(error, state, shownLocation(resolvedOnSite(session, destination)));
}

} // namespace

bool isSiteFolder(Session& session, const Kelm::URI& location)
{
    bool exists = false;
    session.channel().FileNameExists(location, exists);
    if (!exists)
        return false;
    bool isDirectory = false;
    session.channel().IsDirectory(location, isDirectory);
    return isDirectory;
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

LocalLinkInfo siteLinkInfo(Session& session, const Kelm::URI& location)
{
    std::filesystem::path path = siteLocalPath(session, location);
    // "link/" would be looked at through the link.
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path.empty() ? LocalLinkInfo() : localLinkInfo(path);
}

namespace {

// A system that follows a link when removing it follows it when moving it too; either
// action would then reach the link's target instead of the link.
void checkActionStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link,
                            const char* doing, const char* targetWould, const char* action)
{
    if (link.removalReachesTarget)
        throw clientError(KelmOstrel::NOT_SUPPORTED,
                          std::string("not ") + doing + " " + shownLocation(resolvedOnSite(session, location))
                              + ": it is a link that this system follows when " + doing + ", so its target would "
                              + targetWould + " instead; " + action + " the link with the system's own tools");
}

} // namespace

void checkRemovalStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link)
{
    checkActionStaysOnLink(session, location, link, "removing", "go", "remove");
}

void checkMoveStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link)
{
    checkActionStaysOnLink(session, location, link, "moving", "move", "move");
}

void removeSiteLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link)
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
             const std::string& label)
{
    // From the partial file's creation to its rename, an interruption becomes an abort,
    // whose way out removes the partial file; outside the transfer it would end the process at once.
    Interruption::AbortableScope abortable;
    LocalOutput output(destination);
    Interruption::EndNotice notice(utf8Path(output.writtenFile()) + " may be left incomplete");
    try {
        getToStream(session, source, output.stream(), label);
    } catch (const OstrelException& error) {
        // The channel can only say that the stream failed; the local file knows why.
        if (error.category == KelmOstrel::STREAM_ERROR && output.writeFailed())
            throw output.writeFailure();
        throw;
    }
    output.commit();
}

void getToStream(Session& session, const Kelm::URI& source, std::ostream& destination, const std::string& label)
{
    session.runObserved(label, ProgressUnits::Bytes, [&](NetChannelListener* listener) {
        session.channel().GetData(source, destination, listener, true);
    });
}

namespace {

void runPut(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
            const std::string& label)
{
    Interruption::EndNotice notice(shownLocation(resolvedOnSite(session, destination)) + " may be left incomplete");
    session.runObserved(label, ProgressUnits::Bytes, [&](NetChannelListener* listener) {
        session.channel().PutData(source, destination, exclusive, listener, true);
    });
}

} // namespace

void putFile(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             const std::string& label)
{
    std::filesystem::path target = siteLocalPath(session, destination);
    if (!target.empty() && sameLocalObject(source, target))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot send " + utf8Path(source) + " onto itself: " + shownLocation(destination));
    LocalInput input(source);
    try {
        runPut(session, input.stream(), destination, exclusive, label);
    } catch (const OstrelException& error) {
        // The channel can only say that the stream failed; the local file knows why.
        OstrelException cause = error.category == KelmOstrel::STREAM_ERROR && input.readFailed()
            ? input.readFailure()
            : error;
        throw transferFailure(session, cause, destination, consumptionOf(input.stream()));
    }
}

void putFromStream(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
                   const std::string& label)
{
    try {
        runPut(session, source, destination, exclusive, label);
    } catch (const OstrelException& error) {
        OstrelException cause = error;
        if (error.category == KelmOstrel::STREAM_ERROR && &source == &StandardInput::stream() && StandardInput::failed())
            cause = clientError(StandardInput::failure().category, "cannot read standard input",
                                StandardInput::failure().text, StandardInput::failure().code);
        throw transferFailure(session, cause, destination, consumptionOf(source));
    }
}

void copyFile(Session& session, const Kelm::URI& from, const Kelm::URI& to, const std::string& label)
{
    Kelm::URI absoluteFrom = resolvedOnSite(session, from);
    Kelm::URI absoluteTo = resolvedOnSite(session, to);
    bool same = absoluteFrom == absoluteTo;
    if (!same && absoluteFrom.HasScheme("file") && absoluteTo.HasScheme("file"))
        same = sameLocalObject(localPath(absoluteFrom.GetLocalPath()), localPath(absoluteTo.GetLocalPath()));
    // Both files are opened at once, the copy first emptied: a copy onto itself loses the file.
    if (same)
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "cannot copy a file onto itself: " + shownLocation(absoluteFrom));
    try {
        Interruption::EndNotice notice(shownLocation(absoluteTo) + " may be left incomplete");
        session.runObserved(label, ProgressUnits::CopiedBytes, [&](NetChannelListener* listener) {
            session.channel().RemoteCopy(from, to, listener, true);
        });
    } catch (const OstrelException& error) {
        // The whole of the source is what a completed copy holds.
        SourceConsumption source;
        source.whole = true;
        try {
            std::uint64_t size = 0;
            session.channel().GetFileSize(from, size);
            source.bytes = static_cast<std::int64_t>(size);
        } catch (const OstrelException&) {
            source.whole = false;
        }
        throw transferFailure(session, error, to, source);
    }
}

void stopIfInterrupted()
{
    if (Interruption::requested())
        throw OstrelException(KelmOstrel::ABORTED);
}

} // namespace OstrelClient
