#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/ReadOnlyGuard.h"

#include <platform/Win32Api.h>

#include <Kelm/Transcoder.h>

namespace KelmOstrel {

void LANNetChannelProcessor::Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener*, bool)
{
    const ResolvedLocation source = resolveLocalPath(from);
    const ResolvedLocation destination = resolveLocalPath(to);

    ReadOnlyGuard guard(source.path);
    if (!MoveFileW(source.path.c_str(), destination.path.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, source.uri,
                        "Renaming " + Kelm::Transcoder::asUTF8(source.path) + " to "
                            + Kelm::Transcoder::asUTF8(destination.path),
                        kNoCategoryOverride);
    }
    // The object keeps its attributes under the new name, read-only included.
    guard.ApplyTo(destination.path);
}

void LANNetChannelProcessor::MkDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(directory);
    if (!CreateDirectoryW(resolved.path.c_str(), nullptr))
        raiseWin32Error(GetLastError(), resolved.uri, "", kNoCategoryOverride);
}

void LANNetChannelProcessor::RemoveFile(const Kelm::URI& target, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(target);

    ReadOnlyGuard guard(resolved.path);
    if (!DeleteFileW(resolved.path.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, resolved.uri, "", isDirectoryForFileOp(win32Code, resolved.path.c_str()));
    }
    guard.Dismiss();
}

void LANNetChannelProcessor::RemoveDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(directory);

    ReadOnlyGuard guard(resolved.path);
    if (!RemoveDirectoryW(resolved.path.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, resolved.uri, "", notADirectoryOverride(resolved.path.c_str()));
    }
    guard.Dismiss();
}

// Permissions are not this channel's to change: refused without looking at the arguments.
void LANNetChannelProcessor::ChMod(const Kelm::URI&, std::int32_t, NetChannelListener*, bool)
{
    throw OstrelException(NOT_SUPPORTED);
}

void LANNetChannelProcessor::CopyPermissions(const Kelm::URI&, const Kelm::URI&, NetChannelListener*, bool)
{
    throw OstrelException(NOT_SUPPORTED);
}

} // namespace KelmOstrel
