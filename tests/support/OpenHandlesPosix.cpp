/*
 * Counts open descriptors by listing the process's own entries under /proc, leaving out the one
 * the listing itself uses.
 */
#include "support/OpenHandles.h"

#include <dirent.h>

namespace OstrelTest {

long openHandleCount()
{
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return -1;
    long count = 0;
    while (const dirent* entry = ::readdir(descriptors))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(descriptors);
    // With 0, 1 and 2 open, the listing adds a fourth entry, so 4 - 1 gives 3.
    return count - 1; // the listing's own descriptor
}

} // namespace OstrelTest
