#ifndef OSTREL_PRIVATE_LIVEWORKERS_H
#define OSTREL_PRIVATE_LIVEWORKERS_H

#include <chrono>

namespace KelmOstrel {

// The worker threads of this module that have not ended yet. Deleting a channel returns
// before its worker has finished, so the module counts them and, when it is unloaded,
// waits for them instead of pulling its code and its error map from under them.
class LiveWorkers {
public:
    static void Started();
    // The worker's last call into the module's state, right before its thread returns.
    static void Ended();
    // False when the limit passed with workers still running.
    static bool WaitUntilNone(std::chrono::milliseconds limit);
};

} // namespace KelmOstrel

#endif
