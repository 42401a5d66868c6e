#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/ReadOnlyGuard.h"

#include <platform/MoveOrChangeNothing.h>
#include <platform/Win32Api.h>

#include <Kelm/Transcoder.h>

#include <string>

namespace KelmOstrel {

namespace {

// The read-only attribute stands in the way of a change only when the change is refused
// access, so that is when the object's attributes are read: a refused `change` is tried
// once more with the attribute cleared (the guard puts it back however the try ends), when
// the object carries it. `change` must leave everything as it was when it fails. NO_ERROR,
// or the code of the last try's failure, read before the attribute is put back.
template <class Change>
DWORD changeClearingReadOnlyOnRefusal(const std::wstring& path, Change change)
{
    if (change())
        return NO_ERROR;
    const DWORD refusal = GetLastError();
    if (refusal != ERROR_ACCESS_DENIED)
        return refusal;
    ReadOnlyGuard guard(path);
    if (!guard.Cleared())
        return refusal;
    if (!change())
        return GetLastError();
    guard.Dismiss();
    return NO_ERROR;
}

} // namespace

void LANNetChannelProcessor::Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener*, bool)
{
    const ResolvedLocation source = resolveLocalPath(from);
    const ResolvedLocation destination = resolveLocalPath(to);

    // A rename within a volume keeps the object's attributes and is not stopped by the
    // read-only one, so the common case reads no attributes. A refused one, or one to another
    // volume, is made as a move that clears the read-only attribute first and gives it back
    // under the new name (a copy to another volume must delete its source).
    if (moveOrChangeNothing(source.path.c_str(), destination.path.c_str()))
        return;
    DWORD win32Code = GetLastError();
    if (win32Code == ERROR_ACCESS_DENIED || win32Code == ERROR_NOT_SAME_DEVICE) {
        ReadOnlyGuard guard(source.path);
        if (MoveFileW(source.path.c_str(), destination.path.c_str())) {
            guard.ApplyTo(destination.path);
            return;
        }
        win32Code = GetLastError();
    }
    raiseWin32Error(win32Code, source.uri,
                    "Renaming " + Kelm::Transcoder::asUTF8(source.path) + " to "
                        + Kelm::Transcoder::asUTF8(destination.path),
                    kNoCategoryOverride);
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
    const wchar_t* path = resolved.path.c_str();
    const DWORD win32Code = changeClearingReadOnlyOnRefusal(resolved.path, [path] { return DeleteFileW(path) != FALSE; });
    if (win32Code != NO_ERROR)
        raiseWin32Error(win32Code, resolved.uri, "", isDirectoryForFileOp(win32Code, path));
}

void LANNetChannelProcessor::RemoveDir(const Kelm::URI& directory, NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(directory);
    const wchar_t* path = resolved.path.c_str();
    const DWORD win32Code =
        changeClearingReadOnlyOnRefusal(resolved.path, [path] { return RemoveDirectoryW(path) != FALSE; });
    if (win32Code != NO_ERROR)
        raiseWin32Error(win32Code, resolved.uri, "", notADirectoryOverride(path));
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
