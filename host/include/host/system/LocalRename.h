#ifndef OSTREL_HOST_SYSTEM_LOCALRENAME_H
#define OSTREL_HOST_SYSTEM_LOCALRENAME_H

#include <filesystem>
#include <system_error>

namespace OstrelClient {

// Gives the local object at `from` the name `to`, replacing a file there, as
// std::filesystem::rename does; on POSIX a path through a walk's hold is reached through
// the held folder (HeldPathPosix.h). The system's error, or none.
std::error_code renameLocal(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace OstrelClient

#endif
