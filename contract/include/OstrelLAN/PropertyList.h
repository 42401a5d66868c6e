#ifndef OSTRELLAN_PROPERTYLIST_H
#define OSTRELLAN_PROPERTYLIST_H

#include <string>
#include <utility>
#include <vector>

namespace KelmOstrel {

/// Name and value pairs, in order: the settings of a channel (SetProperties, GetProperties).
/// The LAN channel has none.
typedef std::vector<std::pair<std::string, std::string> > PropertyList;

} // namespace KelmOstrel

#endif
