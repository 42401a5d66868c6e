#ifndef OSTREL_LAN_LANNETCHANNELPROCESSOR_H
#define OSTREL_LAN_LANNETCHANNELPROCESSOR_H

#include "lan/ResolvedLocation.h"
#include "private/RequestProcessor.h"

#include <OstrelLAN/LANNetChannel.h>
#include <OstrelLAN/OstrelException.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

namespace KelmOstrel {

// Performs the channel's operations on local folders and network shares. The request
// operations run on the worker thread, one at a time; GetDisplayLocation and
// GetProtocolName answer on the caller's thread.
class LANNetChannelProcessor : public RequestProcessor<LANNetChannel, LANNetChannel, OstrelException> {
public:
    explicit LANNetChannelProcessor(NetChannel* owner);

    void GetDisplayLocation(std::string& text) override;
    void GetProtocolName(std::string& name) override;

    void OpenConnection(const Kelm::URI& location, NetChannelListener* listener, bool asynchronous) override;
    void CloseConnection(NetChannelListener* listener, bool asynchronous) override;
    void GetData(const Kelm::URI& source, std::ostream& destination, NetChannelListener* listener,
                 bool asynchronous) override;
    void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive, NetChannelListener* listener,
                 bool asynchronous) override;
    void FileNameExists(const Kelm::URI& target, bool& exists, NetChannelListener* listener,
                        bool asynchronous) override;
    void IsDirectory(const Kelm::URI& target, bool& isDirectory, NetChannelListener* listener,
                     bool asynchronous) override;
    void GetFileSize(const Kelm::URI& target, std::uint64_t& size, NetChannelListener* listener,
                     bool asynchronous) override;
    void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                      Kelm::TimeStamp& accessed, NetChannelListener* listener, bool asynchronous) override;
    void Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener, bool asynchronous) override;
    void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener,
                    bool asynchronous) override;
    void GetCWD(Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override;
    void ChDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override;
    void MkDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override;
    void ChMod(const Kelm::URI& target, std::int32_t mode, NetChannelListener* listener, bool asynchronous) override;
    void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener,
                         bool asynchronous) override;
    void GetDirListing(const Kelm::URI& directory, DirListing& entries, std::int32_t detail,
                       NetChannelListener* listener, bool asynchronous) override;
    void RemoveFile(const Kelm::URI& target, NetChannelListener* listener, bool asynchronous) override;
    void RemoveDir(const Kelm::URI& directory, NetChannelListener* listener, bool asynchronous) override;
    void SetProperties(const PropertyList& properties, NetChannelListener* listener, bool asynchronous) override;
    void GetProperties(PropertyList& properties, NetChannelListener* listener, bool asynchronous) override;

    // Makes `location` absolute against the working directory and gives it back with its
    // local path in UTF-16: the copy that an operation makes of the host's URI is this
    // parameter, and it moves on into the result, whose URI the operation's errors carry.
    // Refuses other schemes, queries, fragments, NUL characters and paths of 260 units or
    // more; the exception carries the URI as far as it was resolved.
    ResolvedLocation resolveLocalPath(Kelm::URI location);

protected:
    // Only the worker thread destroys a processor, when it ends.
    ~LANNetChannelProcessor() override;

private:
    // Written only by the worker thread (ChDir), and there always under
    // workingDirectoryMutex, because GetDisplayLocation reads it on a host thread.
    // The worker's own reads need no lock: nobody else writes it.
    Kelm::URI workingDirectory;
    std::mutex workingDirectoryMutex;
};

} // namespace KelmOstrel

#endif
