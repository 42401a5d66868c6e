#ifndef OSTRELLAN_NETCHANNELLISTENER_H
#define OSTRELLAN_NETCHANNELLISTENER_H

namespace KelmOstrel {

class NetChannel;

enum ChannelEvent : int {
    ChannelEventStarted = 0,   // the worker took the request and is about to run it
    ChannelEventSucceeded = 1, // the request finished without error
    ChannelEventFailed = 2,    // the request finished with an error, now stored
    ChannelEventProgress = 3   // the progress figures were updated
};

// Implemented by the host. The channel calls only Notify, on its worker thread,
// with the channel's lock held; it never takes ownership of the listener.
class NetChannelListener {
public:
    virtual void Notify(NetChannel* channel, int event) = 0;
    virtual ~NetChannelListener() {}
};

} // namespace KelmOstrel

#endif
