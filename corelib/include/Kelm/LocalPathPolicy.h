#ifndef KELM_LOCALPATHPOLICY_H
#define KELM_LOCALPATHPOLICY_H

#include <Kelm/Export.h>

#include <string>

namespace Kelm {

class URI;

// Which file: URIs name a local path without surprise, and how such a path is read on this
// system: drive and UNC paths on Windows, POSIX paths elsewhere. URI::GetLocalPath and a
// channel that hands its result to the file calls ask the same rules, so that the two never
// judge one URI differently.
class KELM_API LocalPathPolicy {
public:
    // The separator of the local paths that GetLocalPath gives.
    static wchar_t separator();

    // Whether a host, already percent-decoded, is this machine: none, or "localhost" in any case.
    static bool isLocalHost(const std::string& decodedHost);

    // Whether the URI names another machine where this system has no local path for one: on
    // POSIX "//server/x" would silently read as "/server/x"; Windows reads it as a UNC path.
    static bool namesHostWithoutLocalPath(const URI& location);

    // Whether a segment of the percent-encoded path decodes to something other than one name:
    // a separator of the local path, or "." or "..", which escaped the dot-segment removal.
    static bool hasSegmentNamingAnotherObject(const std::string& encodedPath);

    // Whether the URI has a path relative to nothing ("file:x", "file:."), which the local
    // path would take relative to the process's current folder.
    static bool hasPathRelativeToNothing(const URI& location);

    // Whether a local path moves with the process: empty (its current folder) or, on Windows,
    // rooted without a drive ("\x", a folder of whichever drive is current).
    static bool dependsOnTheProcess(const std::wstring& localPath);

    // Whether a local path starts the system's device or unparsed name space ("\\.\", "\\?\").
    static bool namesSystemNameSpace(const std::wstring& localPath);

    // "C:\dir\" names the same object as "C:\dir": one trailing separator goes. A path that is
    // the separator alone is the POSIX root and keeps it.
    static std::wstring withoutTrailingSeparator(std::wstring localPath);

    // The path with one separator at its end, to name what a folder holds; empty stays empty.
    static std::wstring withTrailingSeparator(std::wstring localPath);
};

} // namespace Kelm

#endif
