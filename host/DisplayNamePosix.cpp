#include "host/DisplayName.h"

namespace OstrelClient {

// A name is the bytes of its directory entry, whatever their encoding.
bool namesAreBytes()
{
    return true;
}

std::string shownLocalPath(const std::string& path)
{
    return shellEscapedName(path);
}

} // namespace OstrelClient
