#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include <platform/Win32Api.h>

#include <Kelm/LocalPathPolicy.h>

#include <string>
#include <utility>

namespace KelmOstrel {

void LANNetChannelProcessor::OpenConnection(const Kelm::URI& location, NetChannelListener* listener,
                                            bool asynchronous)
{
    if (!location.IsAbsolute())
        raiseError(INVALID_ARGUMENT, location, "Connect URL must be absolute");
    // Virtual, so that a processor that refines ChDir also refines what a connection accepts.
    ChDir(location, listener, asynchronous);
}

void LANNetChannelProcessor::CloseConnection(NetChannelListener*, bool)
{
    // A connection is only a working directory; it stays for GetDisplayLocation.
}

void LANNetChannelProcessor::GetCWD(Kelm::URI& directory, NetChannelListener*, bool)
{
    // The worker thread is the only writer, so its own read needs no lock.
    directory = workingDirectory;
}

void LANNetChannelProcessor::ChDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    ResolvedLocation resolved = resolveLocalPath(directory);
    // The file calls are asked without a trailing separator, which names the same folder.
    const std::wstring path = Kelm::LocalPathPolicy::withoutTrailingSeparator(resolved.path);

    // Any existing object will do, a file included: what a site's root is stays the host's choice.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
        raiseWin32Error(GetLastError(), resolved.uri, "", kNoCategoryOverride);

    const std::string folderPath = resolved.uri.GetPath();
    if (!folderPath.empty() && folderPath.back() != '/')
        resolved.uri.SetPath(folderPath + "/");

    // The only change of state, so that a failed ChDir leaves the connection where it was.
    std::lock_guard<std::mutex> lock(workingDirectoryMutex);
    workingDirectory = std::move(resolved.uri);
}

} // namespace KelmOstrel
