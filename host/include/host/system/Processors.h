#ifndef OSTREL_HOST_SYSTEM_PROCESSORS_H
#define OSTREL_HOST_SYSTEM_PROCESSORS_H

namespace OstrelClient {

// How many processors this process may run on: those of its affinity, which a container,
// `taskset` or a job object may hold below the machine's count. At least 1; the machine's
// count when the system cannot say.
unsigned usableProcessors();

} // namespace OstrelClient

#endif
