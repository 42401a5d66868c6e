/*
 * Sets and reads the write permission bits through stat and chmod, and finds out by a real open
 * whether they bind this process.
 */
#include "support/ReadOnly.h"
#include "support/SystemCall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OstrelTest {

// Read-only on this system is a file without write permission for anyone.
void setReadOnly(const std::filesystem::path& path, bool readOnly)
{
    struct stat status;
    checkSystemCall(::stat(path.c_str(), &status) == 0, "stat");
    const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
    // Clearing takes every write bit, but restoring gives back only the owner's: 0664 becomes
    // 0444, then 0644.
    const mode_t mode = readOnly ? (status.st_mode & ~writable) : (status.st_mode | S_IWUSR);
    checkSystemCall(::chmod(path.c_str(), mode & 07777) == 0, "chmod");
}

bool isReadOnly(const std::filesystem::path& path)
{
    struct stat status;
    checkSystemCall(::stat(path.c_str(), &status) == 0, "stat");
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool readOnlyIsEnforced(const std::filesystem::path& path)
{
    // Opens without O_CREAT or O_TRUNC, so the probe neither makes a file nor empties one.
    const int descriptor = ::open(path.c_str(), O_WRONLY);
    if (descriptor < 0)
        return true;
    ::close(descriptor);
    return false;
}

} // namespace OstrelTest
