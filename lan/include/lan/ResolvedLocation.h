#ifndef OSTREL_LAN_RESOLVEDLOCATION_H
#define OSTREL_LAN_RESOLVEDLOCATION_H

#include <Kelm/URI.h>

#include <string>

namespace KelmOstrel {

// A host's URI as an operation works on it once it is resolved: `uri` made absolute
// against the working directory, which every error of the operation carries, and `path`,
// the local path in UTF-16 that the file calls take.
struct ResolvedLocation {
    Kelm::URI uri;
    std::wstring path;
};

} // namespace KelmOstrel

#endif
