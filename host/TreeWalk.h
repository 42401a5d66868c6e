#ifndef OSTREL_HOST_TREEWALK_H
#define OSTREL_HOST_TREEWALK_H

#include <Kelm/URI.h>

#include <filesystem>
#include <ostream>

namespace OstrelClient {

class Session;

// The recursive forms of get, put, cp and rm. The site's side is walked with its listing;
// each walk stops at the first error and throws it, leaving what was complete in place.
// Folders that exist already are merged into; files are replaced (put: unless exclusive).
// What cannot be copied (links to folders, devices, pipes) is skipped with a line on
// `warnings`.
//
// No walk goes through a link to a folder (on Windows any reparse point), on either side:
// the listing cannot tell a link from a folder, so each object is looked at by its local
// path. A link to a file is copied as the file it leads to; the copies never write through
// a link that is already at the destination (nor get -r into a local pipe or device there,
// which would wait for a reader or never end); rm -r removes a link itself, never what it
// leads to. A walk whose own folder, or the folder it copies into, is a link is refused.

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination,
             std::ostream& warnings);
void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings);
void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to, std::ostream& warnings);
void removeTree(Session& session, const Kelm::URI& location);

} // namespace OstrelClient

#endif
