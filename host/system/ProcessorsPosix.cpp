/*
 * Counts the processors the calling thread may be scheduled on, or else the machine's, and never
 * returns 0.
 */
#include "host/system/Processors.h"

#include <sched.h>

#include <thread>

namespace OstrelClient {

unsigned usableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Fails with EINVAL when the kernel's mask is larger than cpu_set_t.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when it cannot tell.
    return machine > 0 ? machine : 1;
}

} // namespace OstrelClient
