#ifndef OSTREL_LAN_LANNETCHANNELIMPL_H
#define OSTREL_LAN_LANNETCHANNELIMPL_H

#include "lan/LANNetChannelProcessor.h"
#include "private/RequestDelegator.h"

#include <OstrelLAN/LANNetChannel.h>

namespace KelmOstrel {

// The channel object that createNetChannel hands to the host: the delegator, which builds
// its processor and forwards every call to it.
class LANNetChannelImpl final : public RequestDelegator<LANNetChannel, LANNetChannelProcessor> {
public:
    // Before the delegator's destructor: see ShutdownProcessor.
    ~LANNetChannelImpl() override { ShutdownProcessor(); }
};

} // namespace KelmOstrel

#endif
