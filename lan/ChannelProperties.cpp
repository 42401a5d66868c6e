#include "lan/LANNetChannelProcessor.h"

namespace KelmOstrel {

// The LAN channel has no settings: any list is accepted and nothing is kept.
void LANNetChannelProcessor::SetProperties(const PropertyList&, NetChannelListener*, bool)
{
}

// Replaces, not appends to, what the caller's list held.
void LANNetChannelProcessor::GetProperties(PropertyList& properties, NetChannelListener*, bool)
{
    properties.clear();
}

} // namespace KelmOstrel
