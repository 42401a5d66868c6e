#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/ReadOnlyGuard.h"

#include <platform/Win32Api.h>

#include <Kelm/Transcoder.h>

namespace KelmOstrel {

void LANNetChannelProcessor::Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener*, bool)
{
    Kelm::URI fromWork(from);
    Kelm::URI toWork(to);
    const std::wstring sourcePath = resolveLocalPath(fromWork);
    const std::wstring destinationPath = resolveLocalPath(toWork);

    ReadOnlyGuard guard(sourcePath);
    if (!MoveFileW(sourcePath.c_str(), destinationPath.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, fromWork,
                        "Renaming " + Kelm::Transcoder::asUTF8(sourcePath) + " to "
                            + Kelm::Transcoder::asUTF8(destinationPath),
                        kNoCategoryOverride);
    }
    // The object keeps its attributes under the new name, read-only included.
    guard.ApplyTo(destinationPath);
}

void LANNetChannelProcessor::MkDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    Kelm::URI work(directory);
    const std::wstring path = resolveLocalPath(work);
    if (!CreateDirectoryW(path.c_str(), nullptr))
        raiseWin32Error(GetLastError(), work, "", kNoCategoryOverride);
}

void LANNetChannelProcessor::RemoveFile(const Kelm::URI& target, NetChannelListener*, bool)
{
    Kelm::URI work(target);
    const std::wstring path = resolveLocalPath(work);

    ReadOnlyGuard guard(path);
    if (!DeleteFileW(path.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, work, "", isDirectoryForFileOp(win32Code, path.c_str()));
    }
    guard.Dismiss();
}

void LANNetChannelProcessor::RemoveDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    Kelm::URI work(directory);
    const std::wstring path = resolveLocalPath(work);

    ReadOnlyGuard guard(path);
    if (!RemoveDirectoryW(path.c_str())) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, work, "", notADirectoryOverride(path.c_str()));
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
