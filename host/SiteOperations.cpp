#include "host/SiteOperations.h"

#include "host/ErrorReport.h"
#include "host/Interruption.h"
#include "host/LocalFiles.h"
#include "host/LocalPath.h"
#include "host/Locations.h"
#include "host/Session.h"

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

void checkRemovalStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link)
{
    if (link.removalReachesTarget)
        throw clientError(KelmOstrel::NOT_SUPPORTED,
                          "not removing " + shownLocation(resolvedOnSite(session, location))
                              + ": it is a link that this system follows when removing, so its target would go "
                                "instead; remove the link with the system's own tools");
}

void checkMoveStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link)
{
    // The system that follows a link when removing it follows it when moving it too.
    if (link.removalReachesTarget)
        throw clientError(KelmOstrel::NOT_SUPPORTED,
                          "not moving " + shownLocation(resolvedOnSite(session, location))
                              + ": it is a link that this system follows when moving, so its target would move "
                                "instead; move the link with the system's own tools");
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
    LocalOutput output(destination);
    try {
        getToStream(session, source, output.stream(), label);
    } catch (const OstrelException& error) {
        // The channel can only say that the stream failed; the client knows which file. (The
        // system's reason stayed on the worker thread that wrote.)
        if (error.category == KelmOstrel::STREAM_ERROR && output.stream().fail())
            throw clientError(KelmOstrel::STREAM_ERROR, "cannot write local file " + utf8Path(destination));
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

void putFile(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             const std::string& label)
{
    std::filesystem::path target = siteLocalPath(session, destination);
    if (!target.empty() && sameLocalObject(source, target))
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "cannot send " + utf8Path(source) + " onto itself: " + shownLocation(destination));
    LocalInput input(source);
    try {
        putFromStream(session, input.stream(), destination, exclusive, label);
    } catch (const OstrelException& error) {
        if (error.category == KelmOstrel::STREAM_ERROR && input.stream().bad())
            throw clientError(KelmOstrel::STREAM_ERROR, "cannot read local file " + utf8Path(source));
        throw;
    }
}

void putFromStream(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
                   const std::string& label)
{
    session.runObserved(label, ProgressUnits::Bytes, [&](NetChannelListener* listener) {
        session.channel().PutData(source, destination, exclusive, listener, true);
    });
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
    session.runObserved(label, ProgressUnits::CopiedBytes, [&](NetChannelListener* listener) {
        session.channel().RemoteCopy(from, to, listener, true);
    });
}

void stopIfInterrupted()
{
    if (Interruption::requested())
        throw OstrelException(KelmOstrel::ABORTED);
}

} // namespace OstrelClient
