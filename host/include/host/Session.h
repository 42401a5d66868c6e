#ifndef OSTREL_HOST_SESSION_H
#define OSTREL_HOST_SESSION_H

#include "host/OperationListener.h"
#include "host/ProgressMeter.h"

#include <OstrelLAN/NetChannel.h>

#include <functional>
#include <memory>
#include <string>

namespace OstrelClient {

class ChannelModule;

// How progress is shown: never with `quiet`; on a terminal, or always with `forced`.
struct ProgressSettings {
    bool quiet = false;
    bool forced = false;
};

// One channel and its connection, as a command or the shell uses it. Quick operations are
// waiting calls on channel(); long ones go through runObserved.
class Session {
public:
    // Makes the channels of a session and of its siblings.
    using ChannelMaker = std::function<std::unique_ptr<KelmOstrel::NetChannel>()>;

    Session(const ChannelModule& module, ProgressSettings progress);
    // On channels that `maker` makes.
    Session(ChannelMaker maker, ProgressSettings progress);
    // On a channel made elsewhere (the client's tests interpose on one).
    Session(std::unique_ptr<KelmOstrel::NetChannel> channel, ProgressSettings progress);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    KelmOstrel::NetChannel& channel() { return *channelObject; }

    // Another session on a new channel made as this one's, without a progress line,
    // connected as this one is and in the same working directory; null for a session on a
    // single channel given to it, or when this one is not connected.
    std::unique_ptr<Session> sibling();
    bool canMakeSiblings() const { return makeChannel && connected; }
    // Whether runObserved draws a progress line.
    bool drawsProgress() const { return showsProgress; }

    // OpenConnection and CloseConnection, waiting; the session remembers the state.
    void connect(const Kelm::URI& folder);
    void disconnect();
    bool isConnected() const { return connected; }

    // The channel's working directory (GetCWD), asked once after each change: every
    // location that a step names or compares is resolved against it. The directory is
    // changed through changeDirectory (ChDir), which the session hears of.
    Kelm::URI workingDirectory();
    void changeDirectory(const Kelm::URI& directory);

    // Runs one request asynchronously with the session's listener: `submit` makes the call,
    // passing the listener it is given and true. The progress line is drawn meanwhile,
    // Ctrl-C becomes Abort, and the request's error is thrown when it has one: ABORTED
    // whenever an interruption came meanwhile (a closed pipe fails a write before the
    // abort that its signal asked for is made).
    void runObserved(const std::string& label, ProgressUnits units,
                     const std::function<void(KelmOstrel::NetChannelListener*)>& submit);

    // Progress notifications of the last request run through runObserved: the channel gives
    // the first once the request has opened what it works on.
    unsigned long progressNotifications() const { return listener.progressNotifications(); }

    // GetDirListing with details (detail 1) or names only, observed like a transfer.
    KelmOstrel::DirListing list(const Kelm::URI& folder, bool details);

private:
    ChannelMaker makeChannel;
    ProgressSettings progress;
    // Whether the progress line is drawn: standard error stays a terminal or not.
    bool showsProgress;
    // Declared before the channel so that it outlives the channel's last notification.
    OperationListener listener;
    std::unique_ptr<KelmOstrel::NetChannel> channelObject;
    bool connected = false;
    Kelm::URI connectedFolder;
    Kelm::URI knownDirectory;
    bool directoryKnown = false;
};

} // namespace OstrelClient

#endif
