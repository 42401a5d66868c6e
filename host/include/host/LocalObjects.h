#ifndef OSTREL_HOST_LOCALOBJECTS_H
#define OSTREL_HOST_LOCALOBJECTS_H

#include "host/FileState.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace OstrelClient {

// What a single-file step must know of an object by its local path (the site's too, where
// its location has one) before it reads or replaces it. The channel cannot tell a pipe or
// a device from a file, nor a file that may be written from one that may not.

// "a pipe", "a device" or "a socket" for an object that holds no file's data, else null.
// Reading a pipe waits for its writer or ends at once, a device may never end, and writing
// into one hands the data to whoever reads it. `throughLink`: what a link there leads to,
// as reading follows links; else the object itself, as a replacement acts on a link itself.
// A missing object, or one that cannot be looked at, is none: the step then fails its own way.
// On Windows the devices include the names that the system keeps for them (NUL, CON, COM1).
const char* specialObjectKind(const std::filesystem::path& path, bool throughLink);

// Whether an object (of any kind, a dangling link too) is at `path`, in `exists`; false when
// the system cannot say (a refused access, an object that Wine cannot look at).
bool localObjectExists(const std::filesystem::path& path, bool& exists);

// The size and last-write time of the file that `path` leads to, as the channel gives them;
// false when the system cannot say.
bool localFileState(const std::filesystem::path& path, FileState& state);
// The same of an open file, by the system's handle of it (a descriptor on POSIX).
bool openFileState(std::intptr_t handle, FileState& state);

// Whether the object at `path` itself (a link is not followed) is a file with the
// read-only attribute: on POSIX, without write permission for anyone, as the channel takes it.
bool isReadOnlyFile(const std::filesystem::path& path);

// The system's refusal to let this process write the existing file at `path` (its
// permissions, a read-only file system), or no error when it may. Opens nothing for writing
// on POSIX; on Windows an open for writing that neither changes nor truncates the file.
std::error_code writeRefusal(const std::filesystem::path& path);

} // namespace OstrelClient

#endif
