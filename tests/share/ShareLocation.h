#ifndef OSTREL_TESTS_SHARE_SHARELOCATION_H
#define OSTREL_TESTS_SHARE_SHARELOCATION_H

#include <Kelm/URI.h>

#include <filesystem>
#include <string>

namespace OstrelTest {

// How this build reaches the share that scripts/share brought up: the Linux build through
// the folder it is mounted at, the Windows build through its UNC location.
struct ShareRoot {
    Kelm::URI uri;                  // as the channel opens it, with a trailing "/"
    std::filesystem::path folder;   // as this system's own file calls reach it
};

// The variable that names the share for this build: OSTREL_SHARE_PATH or OSTREL_SHARE_URI.
const char* shareLocationVariable();

// The share's root from that variable's value.
ShareRoot shareRootAt(const std::string& location);

// The server's own folder, a Linux path, as this build reaches it (under Wine the Linux
// root is Z:).
std::filesystem::path servedFolderAt(const std::string& linuxPath);

} // namespace OstrelTest

#endif
