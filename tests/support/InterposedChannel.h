/*
 * Runs test hooks around the requests of a wrapped channel and otherwise hands each call to it
 * unchanged, apart from the listener. The request overrides share one path: around() calls
 * `before`, then a lambda that has observed() put the member listener in place of the host's and
 * calls the real channel, then `after`. Notifications come back through that listener, which
 * numbers progress events for `onProgress` and then tells the host. The host pointer and the
 * counter exist once per object, so requests must not overlap.
 */
#ifndef OSTREL_TESTS_SUPPORT_INTERPOSEDCHANNEL_H
#define OSTREL_TESTS_SUPPORT_INTERPOSEDCHANNEL_H

#include "support/Latch.h"

#include <OstrelLAN/NetChannel.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace OstrelTest {

// A channel that passes every call on to a real one, so that a test can act at an exact
// moment of a host's work: before or after each request operation (on the caller's thread,
// with the operation's name and first location), and at the progress notifications of its
// requests (on the worker thread, with the channel's lock held: only files and atomics
// there). Abort() opens `aborted` before it asks the real channel, so that a progress hook
// may wait for the host's abort.
class InterposedChannel : public KelmOstrel::NetChannel {
public:
    using Hook = std::function<void(const std::string& operation, const Kelm::URI& location)>;

    // Takes ownership of the channel, which must not be null: the calls below use it unchecked.
    explicit InterposedChannel(std::unique_ptr<KelmOstrel::NetChannel> channel) : inner(std::move(channel)) {}

    // An empty hook is skipped. No lock guards the hooks, and `onProgress` is read on the worker
    // thread, so set them before starting a request that uses them.
    Hook before;
    Hook after;
    // The number of the progress notification (from 1) of the current request.
    std::function<void(int notification)> onProgress;
    // Stays open after the first Abort(), since a Latch cannot be closed again. A hook that waits
    // on it during a later request passes at once.
    Latch aborted;

    void Abort() override
    {
        // The order matters when a progress hook is waiting here with the channel's lock held. If
        // the real Abort() needed that lock and ran first, both threads would be stuck until the
        // hook's wait timed out, 30 seconds by default.
        aborted.open();
        inner->Abort();
    }
    // This call and the queries below bypass around(), so they run no hooks and leave the
    // listener's state alone.
    void ThrowLastError() override { inner->ThrowLastError(); }
    void GetDisplayLocation(std::string& text) override { inner->GetDisplayLocation(text); }
    void GetProtocolName(std::string& name) override { inner->GetProtocolName(name); }
    void GetCurrentOperation(std::string& operation, std::string& first, std::string& second) override
    {
        inner->GetCurrentOperation(operation, first, second);
    }
    void GetProgress(double& done, double& total) override { inner->GetProgress(done, total); }
    void GetStatusMessage(std::string& message) override { inner->GetStatusMessage(message); }

    void OpenConnection(const Kelm::URI& location, KelmOstrel::NetChannelListener* listener,
                        bool asynchronous) override
    {
        // observed() sits inside the lambda, so the listener is switched only after `before` has
        // returned. If `before` throws, the previous host and count are still in place and the
        // real channel is not called.
        around("OpenConnection", location, [&] { inner->OpenConnection(location, observed(listener), asynchronous); });
    }
    void CloseConnection(KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        // There is no location to report, so the hooks get an empty URI; they tell such operations
        // apart by name.
        around("CloseConnection", Kelm::URI(), [&] { inner->CloseConnection(observed(listener), asynchronous); });
    }
    void GetData(const Kelm::URI& source, std::ostream& destination, KelmOstrel::NetChannelListener* listener,
                 bool asynchronous) override
    {
        around("GetData", source, [&] { inner->GetData(source, destination, observed(listener), asynchronous); });
    }
    void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive,
                 KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("PutData", destination,
               [&] { inner->PutData(source, destination, exclusive, observed(listener), asynchronous); });
    }
    void FileNameExists(const Kelm::URI& target, bool& exists, KelmOstrel::NetChannelListener* listener,
                        bool asynchronous) override
    {
        around("FileNameExists", target, [&] { inner->FileNameExists(target, exists, observed(listener), asynchronous); });
    }
    void IsDirectory(const Kelm::URI& target, bool& isDirectory, KelmOstrel::NetChannelListener* listener,
                     bool asynchronous) override
    {
        around("IsDirectory", target, [&] { inner->IsDirectory(target, isDirectory, observed(listener), asynchronous); });
    }
    void GetFileSize(const Kelm::URI& target, std::uint64_t& size, KelmOstrel::NetChannelListener* listener,
                     bool asynchronous) override
    {
        around("GetFileSize", target, [&] { inner->GetFileSize(target, size, observed(listener), asynchronous); });
    }
    void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                      Kelm::TimeStamp& accessed, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("GetTimeStamp", target, [&] {
            inner->GetTimeStamp(target, created, modified, accessed, observed(listener), asynchronous);
        });
    }
    void Rename(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener* listener,
                bool asynchronous) override
    {
        around("Rename", from, [&] { inner->Rename(from, to, observed(listener), asynchronous); });
    }
    void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener* listener,
                    bool asynchronous) override
    {
        // The hooks get the destination here, while Rename and CopyPermissions give them the
        // source.
        around("RemoteCopy", to, [&] { inner->RemoteCopy(from, to, observed(listener), asynchronous); });
    }
    void GetCWD(Kelm::URI& directory, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        // `directory` is a result that the real channel fills in, so it is not offered to the
        // hooks as a location.
        around("GetCWD", Kelm::URI(), [&] { inner->GetCWD(directory, observed(listener), asynchronous); });
    }
    void ChDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("ChDir", directory, [&] { inner->ChDir(directory, observed(listener), asynchronous); });
    }
    void MkDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("MkDir", directory, [&] { inner->MkDir(directory, observed(listener), asynchronous); });
    }
    void ChMod(const Kelm::URI& target, std::int32_t mode, KelmOstrel::NetChannelListener* listener,
               bool asynchronous) override
    {
        around("ChMod", target, [&] { inner->ChMod(target, mode, observed(listener), asynchronous); });
    }
    void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener* listener,
                         bool asynchronous) override
    {
        around("CopyPermissions", from, [&] { inner->CopyPermissions(from, to, observed(listener), asynchronous); });
    }
    void GetDirListing(const Kelm::URI& directory, KelmOstrel::DirListing& entries, std::int32_t detail,
                       KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("GetDirListing", directory,
               [&] { inner->GetDirListing(directory, entries, detail, observed(listener), asynchronous); });
    }
    void RemoveFile(const Kelm::URI& target, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("RemoveFile", target, [&] { inner->RemoveFile(target, observed(listener), asynchronous); });
    }
    void RemoveDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener* listener, bool asynchronous) override
    {
        around("RemoveDir", directory, [&] { inner->RemoveDir(directory, observed(listener), asynchronous); });
    }
    void SetProperties(const KelmOstrel::PropertyList& properties, KelmOstrel::NetChannelListener* listener,
                       bool asynchronous) override
    {
        around("SetProperties", Kelm::URI(), [&] { inner->SetProperties(properties, observed(listener), asynchronous); });
    }
    void GetProperties(KelmOstrel::PropertyList& properties, KelmOstrel::NetChannelListener* listener,
                       bool asynchronous) override
    {
        around("GetProperties", Kelm::URI(), [&] { inner->GetProperties(properties, observed(listener), asynchronous); });
    }

private:
    // Hears a request's notifications before the host's listener does.
    class ObservingListener : public KelmOstrel::NetChannelListener {
    public:
        explicit ObservingListener(InterposedChannel& channel) : channel(channel) {}
        KelmOstrel::NetChannelListener* host = nullptr;
        int notifications = 0;

        void Notify(KelmOstrel::NetChannel* notifying, int event) override
        {
            // The counter moves only while a progress hook is set, because the increment is part
            // of the hook's call. Three progress events give the hook 1, 2 and 3; other events in
            // between do not count, and the next request starts from 1 again.
            if (event == KelmOstrel::ChannelEventProgress && channel.onProgress)
                channel.onProgress(++notifications);
            // Runs after the hook returns, so a waiting hook also delays the host. The channel
            // pointer is passed on as received, not replaced by the wrapper.
            if (host)
                host->Notify(notifying, event);
        }

    private:
        InterposedChannel& channel;
    };

    // The result is non-null even when the host gave no listener, so progress hooks work for such
    // requests too; Notify() then skips the host.
    KelmOstrel::NetChannelListener* observed(KelmOstrel::NetChannelListener* host)
    {
        // One request at a time: the next one starts only after the last one's end.
        listener.host = host;
        // Reset before the real call starts, because notifications may arrive before that call
        // returns.
        listener.notifications = 0;
        return &listener;
    }

    // Runs `call` before returning, so the overrides' lambdas may capture their parameters by
    // reference.
    template <typename Call>
    void around(const char* operation, const Kelm::URI& location, Call call)
    {
        if (before)
            before(operation, location);
        call();
        // Skipped when the real call throws. For an asynchronous request this point marks the
        // return of the call, not necessarily the end of the work, so a hook that needs the result
        // must wait for it in another way.
        if (after)
            after(operation, location);
    }

    std::unique_ptr<KelmOstrel::NetChannel> inner;
    // Keeps a reference to this object, which stays valid because the unique_ptr and the latch's
    // mutex leave the class without a copy or move.
    ObservingListener listener{*this};
};

} // namespace OstrelTest

#endif
