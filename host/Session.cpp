#include "host/Session.h"

#include "host/ChannelModule.h"
#include "host/Locations.h"
#include "host/system/Console.h"
#include "host/system/Interruption.h"
#include "host/system/StandardInput.h"

#include <iostream>

namespace OstrelClient {

namespace {

// How often the main thread looks at the figures and at Ctrl-C while a request runs.
constexpr std::chrono::milliseconds kTick{100};

} // namespace

Session::Session(const ChannelModule& module, ProgressSettings progress)
    : Session([&module] { return module.createChannel(); }, progress)
{
}

Session::Session(ChannelMaker maker, ProgressSettings progress) : Session(maker(), progress)
{
    makeChannel = std::move(maker);
}

Session::Session(std::unique_ptr<KelmOstrel::NetChannel> channel, ProgressSettings progress)
    : progress(progress), showsProgress(!progress.quiet && (progress.forced || isTerminal(StandardStream::Error))),
      channelObject(std::move(channel))
{
}

Session::~Session()
{
    if (!connected)
        return;
    try {
        channelObject->CloseConnection();
    } catch (const KelmOstrel::OstrelException&) {
        // Closing only forgets the connection; nothing is lost if it fails on the way out.
    }
}

void Session::connect(const Kelm::URI& folder)
{
    directoryKnown = false;
    channelObject->OpenConnection(folder);
    connected = true;
    connectedFolder = folder;
}

std::unique_ptr<Session> Session::sibling()
{
    if (!canMakeSiblings())
        return nullptr;
    ProgressSettings none;
    none.quiet = true;
    std::unique_ptr<Session> other(new Session(makeChannel, none));
    other->connect(connectedFolder);
    Kelm::URI directory = workingDirectory();
    if (!(other->workingDirectory() == directory))
        other->changeDirectory(directory);
    return other;
}

void Session::disconnect()
{
    directoryKnown = false;
    channelObject->CloseConnection();
    connected = false;
}

Kelm::URI Session::workingDirectory()
{
    if (!directoryKnown) {
        channelObject->GetCWD(knownDirectory);
        // The channel keeps the dot segments it was given; the client names and compares
        // locations without them, as the file calls reach them.
        knownDirectory = absoluteLocation(knownDirectory, knownDirectory);
        directoryKnown = true;
    }
    return knownDirectory;
}

void Session::changeDirectory(const Kelm::URI& directory)
{
    directoryKnown = false;
    channelObject->ChDir(directory);
}

void Session::runObserved(const std::string& label, ProgressUnits units,
                          const std::function<void(KelmOstrel::NetChannelListener*)>& submit)
{
    Interruption::AbortableScope abortable;
    // An earlier abort in a shell gave the inputs up; this operation reads them afresh.
    StandardInput::resume();
    listener.reset();
    submit(&listener);

    const bool enabled = showsProgress;
    ProgressMeter meter(std::cerr, enabled, progress.forced, enabled ? terminalColumns() : 80, label, units);
    bool abortRequested = false;
    unsigned long seen = 0;
    double done = 0.0;
    double total = -1.0;
    for (;;) {
        bool ended = listener.waitForEnd(kTick);
        if (!ended && !abortRequested && Interruption::requested()) {
            channelObject->Abort();
            // After the Abort, so that a transfer waiting on its input ends as aborted, not
            // as a failed stream.
            StandardInput::giveUp();
            abortRequested = true;
        }
        unsigned long notifications = listener.progressNotifications();
        // Without a meter the figures are not shown: the worker is not asked for them.
        if (enabled && (ended || notifications != seen)) {
            channelObject->GetProgress(done, total);
            seen = notifications;
        }
        meter.update(done, total, notifications, ProgressMeter::Clock::now());
        if (ended)
            break;
    }
    meter.finish(ProgressMeter::Clock::now());
    if (listener.succeeded())
        return;
    try {
        channelObject->ThrowLastError();
    } catch (const KelmOstrel::OstrelException& error) {
        if (error.category != KelmOstrel::ABORTED && Interruption::requested())
            throw KelmOstrel::OstrelException(KelmOstrel::ABORTED);
        throw;
    }
}

KelmOstrel::DirListing Session::list(const Kelm::URI& folder, bool details)
{
    KelmOstrel::DirListing entries;
    runObserved("listing " + shownLocation(folder), ProgressUnits::Entries,
                [&](KelmOstrel::NetChannelListener* observer) {
                    channelObject->GetDirListing(folder, entries, details ? 1 : 0, observer, true);
                });
    return entries;
}

} // namespace OstrelClient
