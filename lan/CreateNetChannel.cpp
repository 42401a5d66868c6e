#include "lan/LANNetChannelImpl.h"

#include <OstrelLAN/NetChannel.h>

// Allocation and the processor's construction may throw; new frees the memory then, and
// the exception passes to the host.
extern "C" OSTREL_MODULE_API KelmOstrel::NetChannel* createNetChannel()
{
    return new KelmOstrel::LANNetChannelImpl();
}
