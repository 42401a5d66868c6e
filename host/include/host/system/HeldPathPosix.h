#ifndef OSTREL_HOST_SYSTEM_HELDPATHPOSIX_H
#define OSTREL_HOST_SYSTEM_HELDPATHPOSIX_H

#include <filesystem>
#include <string>

namespace OstrelClient {

// A path as the client's own calls take it on POSIX, relative to a folder descriptor.
//
// A walk names what it holds as /proc/self/fd/N/NAME, and a held file as /proc/self/fd/F
// (see LocalView.h). The kernel resolves such a path through descriptor N, or reaches what
// F holds; the same call made relative to N (`openat(N, NAME)`), or to a held
// /proc/self/fd folder (`openat(fdFolder, "F")`), reaches the very same object, without
// walking /proc again for each call, which costs more than the call itself. Any other path
// is itself, relative to the working folder (AT_FDCWD).
struct AtPath {
    int folder;
    std::string name;
};

AtPath atPath(const std::filesystem::path& path);

} // namespace OstrelClient

#endif
