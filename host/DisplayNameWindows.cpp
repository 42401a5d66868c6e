#include "host/DisplayName.h"

namespace OstrelClient {

// NTFS and the Win32 calls take any sequence of UTF-16 units as a name, an unpaired
// surrogate included; the name is those units.
bool namesAreBytes()
{
    return false;
}

std::string shownLocalPath(const std::string& path)
{
    return visibleText(path);
}

} // namespace OstrelClient
