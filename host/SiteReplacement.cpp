#include "host/SiteReplacement.h"

#include "host/ErrorReport.h"
#include "host/Locations.h"
#include "host/PartialNames.h"
#include "host/Session.h"
#include "host/SiteOperations.h"
#include "host/TransferOutcome.h"
#include "host/system/Interruption.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"
#include "host/system/SystemError.h"

#include <Kelm/Transcoder.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace OstrelClient {

using KelmOstrel::OstrelException;

namespace {

// The module refuses a local path of more UTF-16 units than this, as the Win32 file calls
// do without the long-path prefix: the partial file's path must fit too.
constexpr std::size_t kLongestSitePath = 259;
constexpr std::size_t kLongestName = 255;
constexpr int kNameAttempts = 8;
// How often, and how far apart, a partial file that the site kept although it was removed
// is removed again (see writeInPlace).
constexpr int kRemovalAttempts = 20;
constexpr std::chrono::milliseconds kRemovalPause{50};

std::size_t utf16Units(const std::string& utf8)
{
    return Kelm::Transcoder::asUTF16(utf8).size();
}

std::string resolvedText(Session& session, const Kelm::URI& location)
{
    return shownLocation(resolvedOnSite(session, location));
}

// The same as the channel quotes it: also where it was reached through a held folder.
std::string quotedText(Session& session, const Kelm::URI& location)
{
    Kelm::URI quoted = resolvedOnSite(session, location);
    quoted.SetUsername("");
    quoted.SetPassword("");
    return quoted.ToString(false);
}

// Removes a file of ostrel's own beside the destination (an old version moved aside may be
// a link), never what a link there leads to. False when it is still there.
bool removeOwnFile(Session& session, const Kelm::URI& location)
{
    try {
        if (!siteObjectExists(session, location))
            return true;
        if (siteLinkInfo(session, location).removalReachesTarget)
            return false;
        session.channel().RemoveFile(location);
        return true;
    } catch (const OstrelException&) {
        return false;
    }
}

// The channel's failure of a rename, whose message names local paths, told in the user's words.
OstrelException withMessage(const OstrelException& error, const std::string& message)
{
    OstrelException told = error;
    told.message = message;
    return told;
}

// What the Windows build under Wine on an SMB mount meets at every rename (Wine renames a
// file that it holds open, which the mount refuses): "Lock violation", ERROR_LOCK_VIOLATION.
bool renamesNothingHere(const OstrelException& error)
{
    return error.protocolErrorCode == 33;
}

} // namespace

SiteReplacement::SiteReplacement(Session& session, const Kelm::URI& destination, bool exclusive,
                                 const TransferNames& names, const AlreadySeen& seen)
    : session(session), destination(destination), exclusive(exclusive),
      destinationName(names.destination.empty() ? resolvedText(session, destination) : names.destination),
      progressLabel(names.label), missingAtStart(seen.destinationMissing), inFolderMade(seen.inFolderMade)
{
    if (!missingAtStart) {
        // First: the channel under Wine cannot even ask whether a Unix pipe exists.
        refuseSpecialObject(destination);
        if (siteObjectExists(session, destination))
            refuseToReplace(destination);
        else
            missingAtStart = true;
    }
    const std::filesystem::path local = siteLocalPath(session, destination);
    if (!local.empty()) {
        const std::size_t folderUnits = utf16Units(utf8Path(local)) - utf16Units(utf8Path(local.filename()));
        nameUnitLimit = std::min(kLongestName, folderUnits < kLongestSitePath ? kLongestSitePath - folderUnits : 0);
    }
    partial = siblingLocation(destination, newPartialName());
}

SiteReplacement::~SiteReplacement()
{
    if (attempted && !settled)
        removeOwnFile(session, partial);
}

void SiteReplacement::refuseSpecialObject(const Kelm::URI& location) const
{
    const std::filesystem::path local = siteLocalPath(session, location);
    if (local.empty())
        return;
    if (const char* kind = LocalView::specialObjectKind(local, false))
        throw clientError(KelmOstrel::NOT_A_FILE, "not replacing " + destinationName + ": it is " + kind + ", not a file");
}

void SiteReplacement::refuseToReplace(const Kelm::URI& location) const
{
    if (exclusive)
        throw clientError(KelmOstrel::ALREADY_EXISTS, destinationName + " exists already");
    // Before the link: Windows keeps names such as NUL for its devices, which look like links.
    refuseSpecialObject(location);
    const std::filesystem::path local = siteLocalPath(session, location);
    if (local.empty())
        return;
    const LocalView::LinkInfo link = LocalView::linkInfo(local);
    if (link.isLink) {
        checkReplacementStaysOnLink(destinationName, link);
        return;
    }
    const std::string refusal = "not replacing " + destinationName + ": ";
    if (LocalView::isFolder(local, false))
        throw clientError(KelmOstrel::NOT_A_FILE, refusal + "it is a folder");
    // The channel would refuse to write it; renaming and removing it, which a replacement
    // does, it would not.
    if (LocalView::isReadOnlyFile(local))
        throw clientError(KelmOstrel::PERMISSION_DENIED, refusal + "it is read-only");
    if (const std::error_code refused = LocalView::writeRefusal(local)) {
        const SystemError error = systemError(refused);
        throw clientError(error.category, refusal + "this user may not write it", error.text, error.code);
    }
}

std::string SiteReplacement::newPartialName() const
{
    const std::string name = partialFileName(lastName(resolvedOnSite(session, destination)), randomPartialTag(),
                                             nameUnitLimit);
    if (name.empty())
        throw clientError(KelmOstrel::INVALID_PATH, "the path of " + destinationName
                                                        + " leaves no room for a partial file beside it: a path may "
                                                          "have 259 characters");
    return name;
}

std::string SiteReplacement::shown(const Kelm::URI& sibling) const
{
    return siblingText(destinationName, lastName(sibling));
}

void SiteReplacement::write(bool createsNew, const std::function<void(const Kelm::URI& partial)>& transfer)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (attempt > 0)
            partial = siblingLocation(destination, newPartialName());
        // Its random part keeps anyone from taking the name before the transfer does; a
        // folder that the walk has just made holds no partial file of an earlier copy either.
        if (!createsNew && !inFolderMade && siteObjectExists(session, partial))
            continue;
        attempted = true;
        try {
            Interruption::EndNotice notice(shown(partial) + " may be left incomplete");
            transfer(partial);
            return;
        } catch (const OstrelException& error) {
            // Before the first progress notification the request has opened nothing.
            if (!createsNew || error.category != KelmOstrel::ALREADY_EXISTS || session.progressNotifications() > 0)
                throw;
        }
    }
    throw clientError(KelmOstrel::ALREADY_EXISTS, "no name beside " + destinationName + " is free for a partial file");
}

OstrelException SiteReplacement::inUserTerms(const OstrelException& error) const
{
    // The channel quotes the locations it was given: the partial file, which the user knows
    // as the destination while it is being written, and the destination itself.
    OstrelException shownError = withShownLocation(error, "Path was: " + quotedText(session, partial),
                                                   "Path was: " + destinationName);
    shownError = withShownLocation(shownError, quotedText(session, partial), shown(partial));
    return withShownLocation(shownError, quotedText(session, destination), destinationName);
}

void SiteReplacement::abandon(const OstrelException& error)
{
    settled = true;
    DestinationAfterFailure state = DestinationAfterFailure::Untouched;
    if (attempted) {
        try {
            state = siteObjectExists(session, partial) && !removeOwnFile(session, partial)
                ? DestinationAfterFailure::Incomplete
                : DestinationAfterFailure::Gone;
        } catch (const OstrelException&) {
            state = DestinationAfterFailure::Unknown;
        }
    }
    throw reportedTransferFailure(inUserTerms(error), state, shown(partial));
}

void SiteReplacement::keep(const OstrelException& error, const std::string& why)
{
    settled = true;
    OstrelException kept = inUserTerms(error);
    kept.message = why + "; the new version is kept at " + shown(partial);
    throw kept;
}

bool SiteReplacement::renamedWhereMissing()
{
    // Before the rename: until then an interruption leaves nothing behind.
    if (Interruption::requested())
        abandon(OstrelException(KelmOstrel::ABORTED));
    try {
        session.channel().Rename(partial, destination);
        settled = true;
        return true;
    } catch (const OstrelException& error) {
        // Taken meanwhile: what is there now is looked at and replaced as an existing file.
        if (error.category == KelmOstrel::ALREADY_EXISTS)
            return false;
        if (renamesNothingHere(error)) {
            writeInPlace();
            return true;
        }
        abandon(withMessage(error, "cannot give the new version the name " + destinationName));
    }
}

void SiteReplacement::commit()
{
    Interruption::EndNotice notice("the new version of " + destinationName + " is at " + shown(partial) + ", and "
                                   + destinationName + " may be missing");
    // The channel's Rename never replaces: where nothing had the name, it is the whole commit.
    if (missingAtStart && renamedWhereMissing())
        return;
    bool exists = false;
    try {
        exists = siteObjectExists(session, destination);
        // Again: someone may have put something else there meanwhile, or made it read-only.
        if (exists)
            refuseToReplace(destination);
        // The last moment at which an interruption keeps the old version.
        if (Interruption::requested())
            throw OstrelException(KelmOstrel::ABORTED);
    } catch (const OstrelException& error) {
        abandon(error);
    }

    // Aside rather than away, so that the old version can come back should the new one fail
    // to take its name. A site that renames nothing shows it here, before anything changed.
    Kelm::URI aside;
    bool movedAside = false;
    for (int attempt = 0; exists && !movedAside && attempt < kNameAttempts; ++attempt) {
        aside = siblingLocation(destination, newPartialName());
        try {
            session.channel().Rename(destination, aside);
            movedAside = true;
        } catch (const OstrelException& error) {
            if (renamesNothingHere(error))
                return writeInPlace();
            // Gone meanwhile: there is nothing to keep. A name taken: another is tried.
            if (error.category == KelmOstrel::NOT_FOUND)
                exists = false;
            else if (error.category != KelmOstrel::ALREADY_EXISTS)
                abandon(withMessage(error, "cannot move " + destinationName + " aside for its new version"));
        }
    }
    if (exists && !movedAside)
        abandon(clientError(KelmOstrel::ALREADY_EXISTS, "no name beside " + destinationName
                                                           + " is free for its old version"));
    if (movedAside)
        refuseWhatWentAside(aside);
    try {
        session.channel().Rename(partial, destination);
    } catch (const OstrelException& error) {
        if (error.category == KelmOstrel::ALREADY_EXISTS) {
            if (exclusive)
                abandon(clientError(KelmOstrel::ALREADY_EXISTS, destinationName + " exists already"));
            // What took the name is someone else's, and the old version goes, as it was to.
            if (movedAside)
                removeOwnFile(session, aside);
            keep(error, "something else took the name " + destinationName + " while it was replaced");
        }
        if (!movedAside && renamesNothingHere(error))
            return writeInPlace();
        if (!movedAside)
            abandon(withMessage(error, "cannot give the new version the name " + destinationName));
        try {
            session.channel().Rename(aside, destination);
        } catch (const OstrelException&) {
            keep(error, "cannot give the new version the name " + destinationName + ", which is missing now; its "
                            "old version is at " + shown(aside));
        }
        abandon(withMessage(error, "cannot give the new version the name " + destinationName + ", which is as it was"));
    }
    settled = true;
    if (movedAside && !removeOwnFile(session, aside))
        throw clientError(KelmOstrel::IO_ERROR, destinationName + " is replaced, but its old version is left at "
                                                    + shown(aside));
}

void SiteReplacement::refuseWhatWentAside(const Kelm::URI& aside)
{
    // What went aside is what the new version replaces: someone may have put a folder or a
    // read-only file in the destination's place since it was looked at. By its new name,
    // which nobody knew before, it is what is checked and then removed; a refused one goes back.
    try {
        refuseToReplace(aside);
    } catch (const OstrelException& refusal) {
        try {
            session.channel().Rename(aside, destination);
        } catch (const OstrelException&) {
            OstrelException told = refusal;
            told.message += "; it is at " + shown(aside) + " now, since its name was taken meanwhile";
            abandon(told);
        }
        abandon(refusal);
    }
}

void SiteReplacement::writeInPlace()
{
    // Where the site renames nothing, the destination is written in place from the whole
    // new version, which goes once it is copied. The old version cannot be kept there.
    try {
        if (exclusive && siteObjectExists(session, destination))
            abandon(clientError(KelmOstrel::ALREADY_EXISTS, destinationName + " exists already"));
        session.runObserved(progressLabel, ProgressUnits::CopiedBytes, [&](KelmOstrel::NetChannelListener* listener) {
            session.channel().RemoteCopy(partial, destination, listener, true);
        });
    } catch (const OstrelException& error) {
        keep(error, "cannot write the new version into " + destinationName + ", which cannot be renamed here");
    }
    settled = true;
    // There, too, a removal can be reported done while the file stays: the mount refuses it
    // until it has seen the copy's own handle released, and Wine drops that answer. The file
    // is looked at again, and removed again, for a moment.
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kRemovalPause);
        bool exists = true;
        try {
            // Asked of the channel: it is what Wine says that counts here.
            if (removeOwnFile(session, partial))
                session.channel().FileNameExists(partial, exists);
        } catch (const OstrelException&) {
            // Asked again next time.
        }
        if (!exists)
            return;
    }
    throw clientError(KelmOstrel::IO_ERROR, destinationName + " is written, but its partial file is left at "
                                                + shown(partial));
}

} // namespace OstrelClient
