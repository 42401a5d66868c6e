#ifndef OSTREL_PRIVATE_LIVEWORKERS_H
#define OSTREL_PRIVATE_LIVEWORKERS_H

#include <Kelm/Thread.h>

#include <chrono>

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
    // When the module is unmapped (dlclose): waits until every told worker has ended and
    // joins them all, however long it takes, since returning would unmap the code they run.
    // Nothing of this is usable afterwards.
    static void JoinAllAtUnload();
    // When the process ends, nothing is unmapped: waits for the told workers up to `limit`,
    // so that a host's listener stuck forever cannot keep the process from ending, and joins
    // those that have ended.
    static void JoinEndedAtExit(std::chrono::milliseconds limit);
    // Both return at once when called on a worker (a host that ends the process from its
    // listener).
};

} // namespace KelmOstrel

#endif
