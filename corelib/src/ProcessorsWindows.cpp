/*
 * Counts the processors in the process's affinity mask.
 */
#include <Kelm/Processors.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace Kelm {

unsigned processorsAvailable()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 2;
    unsigned count = 0;
    // Each pass clears the lowest set bit, so 0b1010 takes two passes, not four.
    for (; process != 0; process &= process - 1)
        ++count;
    return count > 0 ? count : 1;
}

} // namespace Kelm
