#include <Kelm/Processors.h>

#include <sched.h>

namespace Kelm {

unsigned processorsAvailable()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A machine with more processors than the set holds fails the call: it has plenty.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 2;
    const int count = CPU_COUNT(&allowed);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

} // namespace Kelm
