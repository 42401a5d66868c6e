#ifndef OSTREL_PRIVATE_LIVEWORKERS_H
#define OSTREL_PRIVATE_LIVEWORKERS_H

#include <Kelm/Thread.h>

namespace KelmOstrel {

// The worker threads of this module whose channels are gone. Deleting a channel returns
// before its worker has ended, and the module must not be unmapped while such a worker still
// runs its code: on Windows each worker holds the module until it has ended (the thread layer
// sees to that); elsewhere the workers stay joinable and the module joins them when it is
// unloaded. An ended worker joins the one that ended before it, so that at most one waits
// to be joined.
class LiveWorkers {
public:
    // On the creating thread, once the worker runs.
    static void Started(kelm_pthread_t worker);
    // At the top of the worker's thread.
    static void Entered();
    // When the worker is told to end, before it can see that; once per worker.
    static void Quitting();
    // The worker's last step, after its last use of the channel: the thread returns at once.
    static void Ended();
    // At unload: waits until every told worker has ended and joins them all, however long
    // it takes, since returning would unmap the code they run. Returns at once when called on
    // a worker (a host that ends the process from its listener). Nothing of this is usable
    // afterwards.
    static void JoinAllAtUnload();
};

} // namespace KelmOstrel

#endif
