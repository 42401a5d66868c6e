#include "contract/ErrorMap.h"
#include "private/LiveWorkers.h"

#include <chrono>

namespace KelmOstrel {

namespace {

// Deleting a channel returns before its worker has delivered the last notification and
// destroyed the processor. When the module is unloaded (dlclose, or the end of the process)
// such a worker must not be left running the module's code or reading its error map, so
// the unload waits for it; bounded, so that a host's listener stuck forever cannot hang it.
class WaitForWorkersAtUnload {
public:
    WaitForWorkersAtUnload()
    {
        // The map is complete before this object, so it is destroyed after this wait.
        findErrorMapEntry(0);
    }
    ~WaitForWorkersAtUnload() { LiveWorkers::WaitUntilNone(std::chrono::seconds(10)); }
    WaitForWorkersAtUnload(const WaitForWorkersAtUnload&) = delete;
    WaitForWorkersAtUnload& operator=(const WaitForWorkersAtUnload&) = delete;
};

const WaitForWorkersAtUnload waitForWorkersAtUnload;

} // namespace

} // namespace KelmOstrel
