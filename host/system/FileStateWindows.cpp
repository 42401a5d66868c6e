/*
 * Reads an open file's size and last write time through its handle; on failure the state stays
 * untouched.
 */
#include "host/system/FileState.h"

#include <windows.h>

namespace OstrelClient {

bool openFileState(std::intptr_t handle, FileState& state)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &information))
        return false;
    state.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    // Units of 100 ns since 1601, unlike the POSIX nanoseconds since 1970.
    state.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32)
        | information.ftLastWriteTime.dwLowDateTime);
    return true;
}

} // namespace OstrelClient
