/*
 * Makes the link with symlink, which stores the target text as given and does not check that it
 * exists.
 */
#include "support/SymbolicLink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OstrelTest {

bool makeSymbolicLink(const std::filesystem::path& link, const std::string& target, bool, std::string& whyNot)
{
    if (::symlink(target.c_str(), link.c_str()) == 0)
        return true;
    whyNot = std::string("symlink failed: ") + std::strerror(errno);
    return false;
}

} // namespace OstrelTest
