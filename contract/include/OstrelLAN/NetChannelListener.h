#ifndef OSTRELLAN_NETCHANNELLISTENER_H
#define OSTRELLAN_NETCHANNELLISTENER_H

namespace KelmOstrel {

class NetChannel;

/// What a listener hears of one request, in this order: Started, any number of Progress,
/// then exactly one of Succeeded or Failed; also of a request that deleting the channel ends
/// before it ran (Started, then Failed with ABORTED). A request refused before it was handed
/// over (BUSY, NOT_CONNECTED, ...) is heard of not at all.
enum ChannelEvent : int {
    ChannelEventStarted = 0,   ///< the worker took the request and is about to run it
    ChannelEventSucceeded = 1, ///< the request finished without error
    ChannelEventFailed = 2,    ///< the request finished with an error, now stored for ThrowLastError
    ChannelEventProgress = 3   ///< the progress figures were updated (GetProgress)
};

/// Implemented by the host and given to a request operation. The channel never takes
/// ownership of it: it must outlive the final notification of every request it was given,
/// also when the channel is deleted before that notification comes.
class NetChannelListener {
public:
    /// Called on the channel's worker thread while it holds the channel's lock: record what
    /// happened and return. While it runs the request does not go on, and other threads'
    /// calls on this channel wait for it (all but GetDisplayLocation and GetProtocolName).
    ///
    /// What may be called here, on `channel`: the direct operations (GetProgress,
    /// GetCurrentOperation, ThrowLastError, Abort, ...) and `delete`. A request operation is
    /// refused with BUSY while the request is outstanding, which it is in every notification
    /// but the final one of an asynchronous request; from that one the host may hand over
    /// the next request, asynchronously only (a waiting call is INVALID_ARGUMENT). Waiting
    /// here for another thread's call on the channel may never end.
    ///
    /// An exception thrown from here is dropped: it changes neither the request's outcome
    /// nor the worker. `channel` no longer names a live object in a notification that begins
    /// after `delete` was called on it, nor here after this notification deleted it; one that
    /// was already running when another thread called `delete` may go on using it, since
    /// `delete` waits for it to return.
    virtual void Notify(NetChannel* channel, int event) = 0;
    virtual ~NetChannelListener() {}
};

} // namespace KelmOstrel

#endif
