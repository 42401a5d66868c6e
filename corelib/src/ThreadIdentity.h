#ifndef KELM_SRC_THREADIDENTITY_H
#define KELM_SRC_THREADIDENTITY_H

#include <Kelm/Thread.h>

// Our thread ids are 32-bit numbers of our own: the native ids are wider on some systems
// and opaque on others. Create hands them out and the new thread adopts its own at once.
namespace KelmThreadIdentity {

kelm_pthread_t nextThreadId();

// Called first on a thread that create started, so that self gives what create stored.
void adoptThreadId(kelm_pthread_t id);

} // namespace KelmThreadIdentity

#endif
