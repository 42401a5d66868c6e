/*
 * Treats the share as a mounted local folder, so plain paths serve both locations.
 */
#include "ShareLocation.h"

#include "support/NativePath.h"

namespace OstrelTest {

const char* shareLocationVariable()
{
    return "OSTREL_SHARE_PATH";
}

// An empty URI path becomes "/", and the empty check must precede back().
ShareRoot shareRootAt(const std::string& location)
{
    ShareRoot root{Kelm::URI::FromLocalPath(location), nativePath(location)};
    if (root.uri.GetPath().empty() || root.uri.GetPath().back() != '/')
        root.uri.SetPath(root.uri.GetPath() + "/");
    return root;
}

std::filesystem::path servedFolderAt(const std::string& linuxPath)
{
    return nativePath(linuxPath);
}

} // namespace OstrelTest
