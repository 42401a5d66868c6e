/*
 * Blanks the credentials on a copy, leaving the caller's URI usable.
 */
#include "contract/RaiseError.h"

namespace KelmOstrel {

Kelm::URI withoutCredentials(const Kelm::URI& uri)
{
    Kelm::URI shown(uri);
    shown.SetUsername("");
    shown.SetPassword("");
    return shown;
}

} // namespace KelmOstrel
