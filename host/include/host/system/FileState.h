#ifndef OSTREL_HOST_SYSTEM_FILESTATE_H
#define OSTREL_HOST_SYSTEM_FILESTATE_H

#include <cstdint>

namespace OstrelClient {

// The size and last-write time of a transfer's source, taken at its start and again at its
// end: a source that changed in between gave a copy of no version of it.
struct FileState {
    std::uint64_t size = 0;
    // In the system's own units (a Windows file time, or nanoseconds on POSIX): only compared.
    std::int64_t modified = 0;

    bool operator==(const FileState& other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};

// The size and last-write time of an open file, by the system's handle of it (a descriptor
// on POSIX); false when the system cannot say.
bool openFileState(std::intptr_t handle, FileState& state);

} // namespace OstrelClient

#endif
