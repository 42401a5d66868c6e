#ifndef OSTREL_HOST_TREEWALK_H
#define OSTREL_HOST_TREEWALK_H

#include <Kelm/URI.h>

#include <filesystem>
#include <ostream>

namespace OstrelClient {

class Session;

// The recursive forms of get, put, cp and rm. The site's side is walked with its listing;
// each walk stops at the first error and throws it, leaving what was complete in place.
// Files are copied or removed a few at once where that pays (StepPool): the copies that
// come after a failure in the walk's order are turned back (removals are not).
// Folders that exist already are merged into; files are replaced (put: unless exclusive).
// What cannot be copied (links to folders, pipes, devices, sockets) is skipped with a line
// on `warnings`, and so is a name that the destination takes for one copied already from
// the same folder; a copy that skipped such a name ends with ALREADY_EXISTS.
//
// Every folder that a walk stands in, on either side, is held (LocalView) and everything in
// it is reached through the hold: others may rename folders, or exchange them for links,
// while the walk runs, and the walk still acts only on what it was named. No walk goes
// through a link to a folder (on Windows any reparse point), on either side. A link to a
// file is copied as the file it leads to; the copies never write through a link that is
// already at the destination, nor into a pipe or device there; rm -r removes a link itself,
// never what it leads to. A walk whose own folder, or the folder it copies into, is a link
// is refused.

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             std::ostream& warnings);
void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings);
void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to, std::ostream& warnings);
void removeTree(Session& session, const Kelm::URI& location);

} // namespace OstrelClient

#endif
