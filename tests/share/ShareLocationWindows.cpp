/*
 * Derives a UNC path from the share's file URI for file calls.
 */
#include "ShareLocation.h"

#include "support/NativePath.h"

namespace OstrelTest {

const char* shareLocationVariable()
{
    return "OSTREL_SHARE_URI";
}

ShareRoot shareRootAt(const std::string& location)
{
    // file:////localhost/NAME/ is \\localhost\NAME\ to the Win32 calls.
    std::string unc = location.substr(std::string("file://").size());
    for (char& c : unc)
        if (c == '/')
            c = '\\';
    return ShareRoot{Kelm::URI(location), nativePath(unc)};
}

std::filesystem::path servedFolderAt(const std::string& linuxPath)
{
    return nativePath("Z:" + linuxPath);
}

} // namespace OstrelTest
