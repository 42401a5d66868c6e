#ifndef KELM_PROCESSORS_H
#define KELM_PROCESSORS_H

#include <Kelm/Export.h>

namespace Kelm {

// How many processors this process may run on now: its affinity (which a container,
// `taskset` or a job object may hold below the machine's count), not the machine's count.
// At least 1; when the system cannot say, 2, since most machines have more than one.
KELM_API unsigned processorsAvailable();

} // namespace Kelm

#endif
