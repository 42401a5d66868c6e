#ifndef OSTREL_PRIVATE_PROCESSORS_H
#define OSTREL_PRIVATE_PROCESSORS_H

namespace KelmOstrel {

// How many processors this process may run on now: its affinity, not the machine's count.
// At least 1; when the system cannot say, 2, since most machines have more than one.
unsigned processorsAvailable();

} // namespace KelmOstrel

#endif
