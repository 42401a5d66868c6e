#ifndef OSTREL_HOST_SYSTEM_LOCALVIEWNAMES_H
#define OSTREL_HOST_SYSTEM_LOCALVIEWNAMES_H

#include "host/system/LocalView.h"

#include <string>

namespace OstrelClient {
namespace LocalView {

// What the holds of LocalView share on every system: the user's names of the objects that
// are reached through a descriptor, for shownText() to put back into messages.

// "/proc/self/fd/N", the name of what the descriptor holds.
std::string heldName(int descriptor);

// Messages show `shown` for heldName(descriptor) and what lies below it, until the walk's
// ShownNamesScope ends or the descriptor's number names another hold.
void registerShownName(int descriptor, const ShownName& shown);

} // namespace LocalView
} // namespace OstrelClient

#endif
