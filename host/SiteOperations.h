#ifndef OSTREL_HOST_SITEOPERATIONS_H
#define OSTREL_HOST_SITEOPERATIONS_H

#include "host/LocalLinks.h"

#include <Kelm/URI.h>

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace OstrelClient {

class Session;

// The single steps that commands and tree walks are made of. Each throws OstrelException.

// Whether the location names an existing folder (FileNameExists, then IsDirectory).
bool isSiteFolder(Session& session, const Kelm::URI& location);

// MkDir, accepting a folder that exists already.
void makeSiteFolder(Session& session, const Kelm::URI& location);

// GetData of one file into a local file, which appears only when complete.
void getFile(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             const std::string& label);

// GetData of one file into a stream of the caller's (standard output).
void getToStream(Session& session, const Kelm::URI& source, std::ostream& destination, const std::string& label);

// PutData of one local file. Refuses to send a file onto itself, which would empty it.
void putFile(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             const std::string& label);

// PutData from a stream of the caller's (standard input).
void putFromStream(Session& session, std::istream& source, const Kelm::URI& destination, bool exclusive,
                   const std::string& label);

// RemoteCopy of one file. Refuses to copy a file onto itself, which would empty it.
void copyFile(Session& session, const Kelm::URI& from, const Kelm::URI& to, const std::string& label);

// The location made absolute against the channel's working directory.
Kelm::URI resolvedOnSite(Session& session, const Kelm::URI& location);

// The local path of a site location of the file: scheme, or an empty path for other schemes.
std::filesystem::path siteLocalPath(Session& session, const Kelm::URI& location);

// The site's object seen by its local path without following it (not a link for other
// schemes, which have no local path).
LocalLinkInfo siteLinkInfo(Session& session, const Kelm::URI& location);

// Refuses (NOT_SUPPORTED) to remove a link that the system would follow when removing it,
// which would remove its target instead.
void checkRemovalStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link);
// The same for moving a link, which would move its target out of its folder instead.
void checkMoveStaysOnLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link);

// Removes the link itself, never what it leads to: RemoveDir for a link removed as a folder,
// RemoveFile otherwise, after checkRemovalStaysOnLink.
void removeSiteLink(Session& session, const Kelm::URI& location, const LocalLinkInfo& link);

// Throws ABORTED when an interruption was requested during the current operation: walks
// call it between their steps.
void stopIfInterrupted();

} // namespace OstrelClient

#endif
