#include "host/DisplayName.h"

namespace OstrelClient {

// A name is the bytes of its directory entry, whatever their encoding.
bool namesAreBytes()
{
    return true;
}

} // namespace OstrelClient
