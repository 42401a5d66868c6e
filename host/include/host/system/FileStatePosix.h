#ifndef OSTREL_HOST_SYSTEM_FILESTATEPOSIX_H
#define OSTREL_HOST_SYSTEM_FILESTATEPOSIX_H

#include "host/system/FileState.h"

#include <sys/stat.h>

namespace OstrelClient {

// The size and last-write time of a file's status on POSIX, as the client compares them:
// one conversion for every look that has a status at hand already.
FileState fileStateOf(const struct stat& status);

} // namespace OstrelClient

#endif
