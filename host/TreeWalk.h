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

void getTree(Session& session, const Kelm::URI& source, const std::filesystem::path& destination);
void putTree(Session& session, const std::filesystem::path& source, const Kelm::URI& destination, bool exclusive,
             std::ostream& warnings);
void copyTree(Session& session, const Kelm::URI& from, const Kelm::URI& to);
void removeTree(Session& session, const Kelm::URI& location);

} // namespace OstrelClient

#endif
