#ifndef OSTREL_HOST_SITEREPLACEMENT_H
#define OSTREL_HOST_SITEREPLACEMENT_H

#include <Kelm/URI.h>
#include <OstrelLAN/OstrelException.h>

#include <cstddef>
#include <functional>
#include <string>

namespace OstrelClient {

class Session;
struct AlreadySeen;
struct TransferNames;

// A file of the site written whole or not at all, through a partial file beside it. The
// transfer writes "NAME.RANDOM.ostrel-partial", a name nobody can predict, created new
// (never over an existing name, never through a link); commit() then gives it the
// destination's name. Until then the destination stays exactly as it was, and a transfer
// that fails or is aborted leaves no partial file.
//
// The channel's Rename never replaces, so commit() first moves an existing file aside
// (under a name of the same kind), then renames the new version, then removes the old one:
// for that moment the name is missing. Where nothing had the name at the start, the new
// version is renamed at once; the rename fails if something took the name meanwhile, which
// is then replaced as any existing file is. Should the new version fail to take the name, the old
// one comes back; should someone else take the name in that moment, the new version stays in
// the partial file and the failure says where. Ctrl-C meanwhile waits for the end of it; a
// second one ends the program at once, saying where the new version is. A site that renames
// nothing (the Windows build under Wine on an SMB mount) gets the destination written in
// place from the whole new version instead, which cannot keep the old one.
class SiteReplacement {
public:
    // Refuses, before anything is written, what may not be replaced: with `exclusive` any
    // existing object; else a folder, a pipe, a device or a socket, a read-only file or one
    // that this process may not write, and a link that this system follows when removing
    // it. A link is replaced itself, never what it leads to, and another (hard) link of the
    // file keeps the old version. Messages name the destination and show progress as
    // `names` says (see TransferNames). Where a walk has seen that nothing has the name
    // (`seen`), it is not looked at again until the commit.
    SiteReplacement(Session& session, const Kelm::URI& destination, bool exclusive, const TransferNames& names,
                    const AlreadySeen& seen);
    // Removes the partial file, when it is neither named nor kept, on a way out that did not
    // go through abandon() (the results are ignored: nothing to report them to).
    ~SiteReplacement();
    SiteReplacement(const SiteReplacement&) = delete;
    SiteReplacement& operator=(const SiteReplacement&) = delete;

    // Runs `transfer`, which writes the partial file at the location that it is given. With
    // `createsNew` the transfer fails with ALREADY_EXISTS, before it opens anything, when
    // that name is taken (PutData with exclusive); else the name is asked about first
    // (RemoteCopy). A taken name is traded for another. The transfer's failure is thrown as
    // it is: its way out is abandon().
    void write(bool createsNew, const std::function<void(const Kelm::URI& partial)>& transfer);

    // Removes what the transfer wrote and throws `error`, told in the user's names, with the
    // partial file named when it cannot be removed. The destination is as it was.
    [[noreturn]] void abandon(const KelmOstrel::OstrelException& error);

    // Gives the written file the destination's name, after checking again what is there
    // now; an interruption requested until then abandons it instead.
    void commit();

    const std::string& shownDestination() const { return destinationName; }

private:
    void refuseSpecialObject(const Kelm::URI& location) const;
    // Refuses the object at `location` (the destination, or its old version moved aside) as
    // the destination's replacement.
    void refuseToReplace(const Kelm::URI& location) const;
    void refuseWhatWentAside(const Kelm::URI& aside);
    std::string newPartialName() const;
    std::string shown(const Kelm::URI& sibling) const;
    KelmOstrel::OstrelException inUserTerms(const KelmOstrel::OstrelException& error) const;
    [[noreturn]] void keep(const KelmOstrel::OstrelException& error, const std::string& why);
    void writeInPlace();
    bool renamedWhereMissing();

    Session& session;
    Kelm::URI destination;
    bool exclusive;
    std::string destinationName;
    std::string progressLabel;
    std::size_t nameUnitLimit = 255;
    Kelm::URI partial;
    // Nothing had the destination's name at the start.
    bool missingAtStart = false;
    // The destination's folder is new, made by the walk: no partial file's name in it can be
    // taken already.
    bool inFolderMade = false;
    bool attempted = false; // a transfer may have created the partial file
    bool settled = false;   // the partial file was given its name, kept, or dealt with by abandon()
};

} // namespace OstrelClient

#endif
