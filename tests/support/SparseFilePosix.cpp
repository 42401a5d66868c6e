/*
 * Makes a large file cheaply by extending an empty one with ftruncate, which writes no data; an
 * existing file is emptied first.
 */
#include "support/SparseFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace OstrelTest {

void makeSparseFile(const std::filesystem::path& path, std::uint64_t size)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "open");
    const bool sized = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    if (!sized)
        throw std::system_error(error, std::generic_category(), "ftruncate");
}

} // namespace OstrelTest
