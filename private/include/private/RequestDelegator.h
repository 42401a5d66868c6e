#ifndef OSTREL_PRIVATE_REQUESTDELEGATOR_H
#define OSTREL_PRIVATE_REQUESTDELEGATOR_H

#include "private/ReplayRequest.h"
#include "private/Request.h"
#include "private/RequestNames.h"

#include <OstrelLAN/NetChannel.h>
#include <Kelm/TimeStamp.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace KelmOstrel {

// The host-facing half of a channel. Direct operations go straight to the processor; every
// file-system operation is packed into its request kind and handed to the processor's
// engine, which replays it on the worker thread against the processor itself.
//
// The processor belongs to its worker thread from its construction on: the destructor only
// tells it to end.
//
// The most-derived class tells it first, with ShutdownProcessor in its own destructor: that
// waits for a notification that is running on the worker, which may still call this
// object's direct operations through the host's pointer, to return before any base
// destructor begins and rewrites the object's virtual table under it.
template <class Interface, class Processor>
class RequestDelegator : public Interface {
public:
    template <const char* Name, auto Operation, int FirstShown, int SecondShown, class... Held>
    using Kind = ReplayRequest<Interface, Name, Operation, FirstShown, SecondShown, Held...>;
    static constexpr int none = kNothingShown;

    // name, operation, shown first and second (positions of held locations), then what the
    // request holds: values are copied at the call, references are the caller's own.
    using OpenConnectionRequest = Kind<RequestNames::OpenConnection, &Interface::OpenConnection, 0, none, Kelm::URI>;
    using CloseConnectionRequest = Kind<RequestNames::CloseConnection, &Interface::CloseConnection, none, none>;
    using GetDataRequest = Kind<RequestNames::GetData, &Interface::GetData, 0, none, Kelm::URI, std::ostream&>;
    using PutDataRequest = Kind<RequestNames::PutData, &Interface::PutData, none, 1, std::istream&, Kelm::URI, bool>;
    using FileNameExistsRequest = Kind<RequestNames::FileNameExists, &Interface::FileNameExists, 0, none, Kelm::URI, bool&>;
    using IsDirectoryRequest = Kind<RequestNames::IsDirectory, &Interface::IsDirectory, 0, none, Kelm::URI, bool&>;
    using GetFileSizeRequest = Kind<RequestNames::GetFileSize, &Interface::GetFileSize, 0, none, Kelm::URI, std::uint64_t&>;
    using GetTimeStampRequest = Kind<RequestNames::GetTimeStamp, &Interface::GetTimeStamp, 0, none, Kelm::URI,
                                     Kelm::TimeStamp&, Kelm::TimeStamp&, Kelm::TimeStamp&>;
    using RenameRequest = Kind<RequestNames::Rename, &Interface::Rename, 0, 1, Kelm::URI, Kelm::URI>;
    using RemoteCopyRequest = Kind<RequestNames::RemoteCopy, &Interface::RemoteCopy, 0, 1, Kelm::URI, Kelm::URI>;
    using GetCWDRequest = Kind<RequestNames::GetCWD, &Interface::GetCWD, none, none, Kelm::URI&>;
    using ChDirRequest = Kind<RequestNames::ChDir, &Interface::ChDir, 0, none, Kelm::URI>;
    using MkDirRequest = Kind<RequestNames::MkDir, &Interface::MkDir, 0, none, Kelm::URI>;
    using ChModRequest = Kind<RequestNames::ChMod, &Interface::ChMod, 0, none, Kelm::URI, std::int32_t>;
    using CopyPermissionsRequest = Kind<RequestNames::CopyPermissions, &Interface::CopyPermissions, 0, 1, Kelm::URI,
                                        Kelm::URI>;
    using GetDirListingRequest = Kind<RequestNames::GetDirListing, &Interface::GetDirListing, 0, none, Kelm::URI,
                                      DirListing&, std::int32_t>;
    using RemoveFileRequest = Kind<RequestNames::RemoveFile, &Interface::RemoveFile, 0, none, Kelm::URI>;
    using RemoveDirRequest = Kind<RequestNames::RemoveDir, &Interface::RemoveDir, 0, none, Kelm::URI>;
    using SetPropertiesRequest = Kind<RequestNames::SetProperties, &Interface::SetProperties, none, none, PropertyList>;
    using GetPropertiesRequest = Kind<RequestNames::GetProperties, &Interface::GetProperties, none, none, PropertyList&>;

    RequestDelegator() : processor(new Processor(this)) {}
    // For a most-derived class that did not shut the processor down itself.
    ~RequestDelegator() override { ShutdownProcessor(); }
    RequestDelegator(const RequestDelegator&) = delete;
    RequestDelegator& operator=(const RequestDelegator&) = delete;

    void Abort() override { processor->Abort(); }
    void ThrowLastError() override { processor->ThrowLastError(); }
    void GetDisplayLocation(std::string& text) override { processor->GetDisplayLocation(text); }
    void GetProtocolName(std::string& name) override { processor->GetProtocolName(name); }
    void GetCurrentOperation(std::string& operation, std::string& firstArgument, std::string& secondArgument) override
    {
        processor->GetCurrentOperation(operation, firstArgument, secondArgument);
    }
    void GetProgress(double& done, double& total) override { processor->GetProgress(done, total); }
    void GetStatusMessage(std::string& message) override { processor->GetStatusMessage(message); }

    void OpenConnection(const Kelm::URI& location, NetChannelListener* listener, bool asynchronous) override
    {
        submit<OpenConnectionRequest>(listener, asynchronous, location);
    }
    void CloseConnection(NetChannelListener* listener, bool asynchronous) override
    {
        submit<CloseConnectionRequest>(listener, asynchronous);
    }
    void GetData(const Kelm::URI& source, std::ostream& destination, NetChannelListener* listener,
                 bool asynchronous) override
    {
        submit<GetDataRequest>(listener, asynchronous, source, destination);
    }
    void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive, NetChannelListener* listener,
                 bool asynchronous) override
    {
        submit<PutDataRequest>(listener, asynchronous, source, destination, exclusive);
    }
    void FileNameExists(const Kelm::URI& target, bool& exists, NetChannelListener* listener, bool asynchronous) override
    {
        submit<FileNameExistsRequest>(listener, asynchronous, target, exists);
    }
    void IsDirectory(const Kelm::URI& target, bool& isDirectory, NetChannelListener* listener,
                     bool asynchronous) override
    {
        submit<IsDirectoryRequest>(listener, asynchronous, target, isDirectory);
    }
    void GetFileSize(const Kelm::URI& target, std::uint64_t& size, NetChannelListener* listener,
                     bool asynchronous) override
    {
        submit<GetFileSizeRequest>(listener, asynchronous, target, size);
    }
    void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                      Kelm::TimeStamp& accessed, NetChannelListener* listener, bool asynchronous) override
    {
        submit<GetTimeStampRequest>(listener, asynchronous, target, created, modified, accessed);
    }
    void Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener, bool asynchronous) override
    {
        submit<RenameRequest>(listener, asynchronous, from, to);
    }
    void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener,
                    bool asynchronous) override
    {
        submit<RemoteCopyRequest>(listener, asynchronous, from, to);
    }
    void GetCWD(Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override
    {
        submit<GetCWDRequest>(listener, asynchronous, directory);
    }
    void ChDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override
    {
        submit<ChDirRequest>(listener, asynchronous, directory);
    }
    void MkDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override
    {
        submit<MkDirRequest>(listener, asynchronous, directory);
    }
    void ChMod(const Kelm::URI& target, std::int32_t mode, NetChannelListener* listener, bool asynchronous) override
    {
        submit<ChModRequest>(listener, asynchronous, target, mode);
    }
    void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener,
                         bool asynchronous) override
    {
        submit<CopyPermissionsRequest>(listener, asynchronous, from, to);
    }
    void GetDirListing(const Kelm::URI& directory, DirListing& entries, std::int32_t detail,
                       NetChannelListener* listener, bool asynchronous) override
    {
        submit<GetDirListingRequest>(listener, asynchronous, directory, entries, detail);
    }
    void RemoveFile(const Kelm::URI& target, NetChannelListener* listener, bool asynchronous) override
    {
        submit<RemoveFileRequest>(listener, asynchronous, target);
    }
    void RemoveDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override
    {
        submit<RemoveDirRequest>(listener, asynchronous, directory);
    }
    void SetProperties(const PropertyList& properties, NetChannelListener* listener, bool asynchronous) override
    {
        submit<SetPropertiesRequest>(listener, asynchronous, properties);
    }
    void GetProperties(PropertyList& properties, NetChannelListener* listener, bool asynchronous) override
    {
        submit<GetPropertiesRequest>(listener, asynchronous, properties);
    }

    virtual void SubmitRequest(std::unique_ptr<Request<Interface>> request, bool asynchronous)
    {
        processor->SubmitRequest(std::move(request), asynchronous);
    }

protected:
    // Aborts the current request and tells the worker to end, once. Returns without waiting
    // for the request, but only once a notification running on the worker has returned
    // (unless that notification is the caller).
    void ShutdownProcessor()
    {
        if (processorShutDown)
            return;
        processor->Shutdown();
        processorShutDown = true;
    }

    Processor* processor;

private:
    // Builds the request on the calling thread (a failure to build it submits nothing) and
    // hands it over; a waiting call returns when the request has finished.
    template <class RequestKind, class... Arguments>
    void submit(NetChannelListener* listener, bool asynchronous, Arguments&&... arguments)
    {
        std::unique_ptr<Request<Interface>> request(
            new RequestKind(listener, asynchronous, std::forward<Arguments>(arguments)...));
        SubmitRequest(std::move(request), asynchronous);
    }

    // Written by the destroying thread only, after the last notification it waited for.
    bool processorShutDown = false;
};

} // namespace KelmOstrel

#endif
