#ifndef OSTRELLAN_LANNETCHANNEL_H
#define OSTRELLAN_LANNETCHANNEL_H

#include <OstrelLAN/NetChannel.h>

namespace KelmOstrel {

/// The common base of both halves of a LAN channel: the half that marshals calls and
/// the half that performs them implement exactly the same operations. A host needs only
/// NetChannel, where the operations are described.
class LANNetChannel : public NetChannel {
};

} // namespace KelmOstrel

#endif
