#ifndef OSTRELLAN_NETCHANNEL_H
#define OSTRELLAN_NETCHANNEL_H

// The whole contract between a host and a channel module.

#include <OstrelLAN/DirEntry.h>
#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/NetChannelListener.h>
#include <OstrelLAN/OstrelException.h>
#include <OstrelLAN/PropertyList.h>
#include <Kelm/TimeStamp.h>
#include <Kelm/Transcoder.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace KelmOstrel {

// The channel as the host sees it. The order of the operations is the order of the
// virtual table through which hosts call: it never changes.
//
// Request operations take a listener (may be null) and a flag: false waits for the end
// and throws the operation's error; true returns once the request is handed over.
class NetChannel {
public:
    virtual ~NetChannel() {}

    // Direct operations, answered on the calling thread.
    virtual void Abort() = 0;
    virtual void ThrowLastError() = 0;
    virtual void GetDisplayLocation(std::string& text) = 0;
    virtual void GetProtocolName(std::string& name) = 0;
    virtual void GetCurrentOperation(std::string& operation, std::string& firstArgument,
                                     std::string& secondArgument) = 0;
    virtual void GetProgress(double& done, double& total) = 0;
    virtual void GetStatusMessage(std::string& message) = 0;

    // Request operations, run on the channel's worker thread.
    virtual void OpenConnection(const Kelm::URI& location, NetChannelListener* listener = nullptr,
                                bool asynchronous = false) = 0;
    virtual void CloseConnection(NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void GetData(const Kelm::URI& source, std::ostream& destination,
                         NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive,
                         NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void FileNameExists(const Kelm::URI& target, bool& exists,
                                NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void IsDirectory(const Kelm::URI& target, bool& isDirectory,
                             NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void GetFileSize(const Kelm::URI& target, std::uint64_t& size,
                             NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                              Kelm::TimeStamp& accessed, NetChannelListener* listener = nullptr,
                              bool asynchronous = false) = 0;
    virtual void Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener = nullptr,
                        bool asynchronous = false) = 0;
    virtual void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener = nullptr,
                            bool asynchronous = false) = 0;
    virtual void GetCWD(Kelm::URI& directory, NetChannelListener* listener = nullptr,
                        bool asynchronous = false) = 0;
    virtual void ChDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;
    virtual void MkDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;
    virtual void ChMod(const Kelm::URI& target, std::int32_t mode, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;
    virtual void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to,
                                 NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void GetDirListing(const Kelm::URI& directory, DirListing& entries, std::int32_t detail,
                               NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;
    virtual void RemoveFile(const Kelm::URI& target, NetChannelListener* listener = nullptr,
                            bool asynchronous = false) = 0;
    virtual void RemoveDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                           bool asynchronous = false) = 0;
    virtual void SetProperties(const PropertyList& properties, NetChannelListener* listener = nullptr,
                               bool asynchronous = false) = 0;
    virtual void GetProperties(PropertyList& properties, NetChannelListener* listener = nullptr,
                               bool asynchronous = false) = 0;
};

} // namespace KelmOstrel

#if defined(_WIN32)
#  if defined(OSTREL_BUILDING_MODULE)
#    define OSTREL_MODULE_API __declspec(dllexport)
#  else
#    define OSTREL_MODULE_API __declspec(dllimport)
#  endif
#else
#  define OSTREL_MODULE_API __attribute__((visibility("default")))
#endif

// The module's one export: a new, unconnected, idle channel that the host ends with delete.
extern "C" OSTREL_MODULE_API KelmOstrel::NetChannel* createNetChannel();

// What a host that loads the module at run time looks up under the name "createNetChannel".
typedef KelmOstrel::NetChannel* (*CreateNetChannelFunction)();

#endif
