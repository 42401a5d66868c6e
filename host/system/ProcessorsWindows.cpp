/*
 * Counts the processors in the process's affinity mask, or the machine's when there is no usable
 * mask, and returns at least 1.
 */
#include "host/system/Processors.h"

#include <windows.h>

#include <thread>

namespace OstrelClient {

unsigned usableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        // Each step clears the lowest set bit: 1011, 1010, 1000, 0 gives 3.
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

} // namespace OstrelClient
