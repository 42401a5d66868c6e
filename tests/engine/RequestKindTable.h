#ifndef OSTREL_TESTS_ENGINE_REQUESTKINDTABLE_H
#define OSTREL_TESTS_ENGINE_REQUESTKINDTABLE_H

#include <OstrelLAN/NetChannel.h>
#include <Kelm/TimeStamp.h>
#include <Kelm/URI.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace OstrelTest {

// Locations with credentials in them, and how a channel may show them: without.
inline Kelm::URI fromLocation() { return Kelm::URI("file://alice:s3cret@server/share/from.txt"); }
inline Kelm::URI toLocation() { return Kelm::URI("file://alice:s3cret@server/share/to.txt"); }
inline std::string fromShown() { return Kelm::URI("file://server/share/from.txt").ToString(false); }
inline std::string toShown() { return Kelm::URI("file://server/share/to.txt").ToString(false); }

// The caller's variables and streams that requests write and read in place.
struct CallerOutputs {
    bool flag = false;
    std::uint64_t size = 0;
    Kelm::TimeStamp created, modified, accessed;
    Kelm::URI directory;
    KelmOstrel::DirListing entries;
    KelmOstrel::PropertyList properties;
    std::ostringstream written;
    std::istringstream toRead{"streamed"};
};

typedef std::function<void(KelmOstrel::NetChannel&, CallerOutputs&, KelmOstrel::NetChannelListener*, bool)>
    RequestCall;

struct RequestKindCase {
    const char* name;
    bool needsConnection;
    RequestCall call;
    std::string firstShown;
    std::string secondShown;
};

// Every request operation, called with the locations above.
inline std::vector<RequestKindCase> allRequestKinds()
{
    using KelmOstrel::NetChannel;
    using KelmOstrel::NetChannelListener;
    const std::string none;
    return {
        {"OpenConnection", false,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.OpenConnection(fromLocation(), l, a); },
         fromShown(), none},
        {"CloseConnection", false,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.CloseConnection(l, a); }, none, none},
        {"GetData", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.GetData(fromLocation(), o.written, l, a); },
         fromShown(), none},
        {"PutData", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) {
             c.PutData(o.toRead, toLocation(), true, l, a);
         },
         none, toShown()},
        {"FileNameExists", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.FileNameExists(fromLocation(), o.flag, l, a); },
         fromShown(), none},
        {"IsDirectory", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.IsDirectory(fromLocation(), o.flag, l, a); },
         fromShown(), none},
        {"GetFileSize", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.GetFileSize(fromLocation(), o.size, l, a); },
         fromShown(), none},
        {"GetTimeStamp", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) {
             c.GetTimeStamp(fromLocation(), o.created, o.modified, o.accessed, l, a);
         },
         fromShown(), none},
        {"Rename", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.Rename(fromLocation(), toLocation(), l, a); },
         fromShown(), toShown()},
        {"RemoteCopy", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.RemoteCopy(fromLocation(), toLocation(), l, a); },
         fromShown(), toShown()},
        {"GetCWD", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.GetCWD(o.directory, l, a); }, none, none},
        {"ChDir", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.ChDir(fromLocation(), l, a); },
         fromShown(), none},
        {"MkDir", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.MkDir(fromLocation(), l, a); },
         fromShown(), none},
        {"ChMod", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.ChMod(fromLocation(), 0644, l, a); },
         fromShown(), none},
        {"CopyPermissions", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) {
             c.CopyPermissions(fromLocation(), toLocation(), l, a);
         },
         fromShown(), toShown()},
        {"GetDirListing", true,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) {
             c.GetDirListing(fromLocation(), o.entries, 1, l, a);
         },
         fromShown(), none},
        {"RemoveFile", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.RemoveFile(fromLocation(), l, a); },
         fromShown(), none},
        {"RemoveDir", true,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) { c.RemoveDir(fromLocation(), l, a); },
         fromShown(), none},
        {"SetProperties", false,
         [](NetChannel& c, CallerOutputs&, NetChannelListener* l, bool a) {
             c.SetProperties(KelmOstrel::PropertyList{{"a", "1"}}, l, a);
         },
         none, none},
        {"GetProperties", false,
         [](NetChannel& c, CallerOutputs& o, NetChannelListener* l, bool a) { c.GetProperties(o.properties, l, a); },
         none, none},
    };
}

} // namespace OstrelTest

#endif
