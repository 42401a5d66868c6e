/*
 * Reduces a file's status to its size and modification time, from a stat result or an open
 * descriptor.
 */
#include "host/system/FileStatePosix.h"

namespace OstrelClient {

FileState fileStateOf(const struct stat& status)
{
    FileState state;
    state.size = static_cast<std::uint64_t>(status.st_size);
    // Nanoseconds since 1970: 5 s and 20 ns give 5000000020.
    state.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return state;
}

bool openFileState(std::intptr_t handle, FileState& state)
{
    struct stat status;
    if (::fstat(static_cast<int>(handle), &status) != 0)
        return false;
    state = fileStateOf(status);
    return true;
}

} // namespace OstrelClient
