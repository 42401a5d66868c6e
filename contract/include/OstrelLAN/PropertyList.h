#ifndef OSTRELLAN_PROPERTYLIST_H
#define OSTRELLAN_PROPERTYLIST_H

#include <string>
#include <utility>
#include <vector>

namespace KelmOstrel {

// Name and value pairs, in order.
typedef std::vector<std::pair<std::string, std::string> > PropertyList;

} // namespace KelmOstrel

#endif
