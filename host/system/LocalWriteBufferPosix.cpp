/*
 * Creates a file and writes bytes to it through a POSIX descriptor kept in handle. createNew has
 * to succeed before writeAll or closeHandle, which both use that descriptor. A failed write leaves
 * its cause in firstError, while createNew and closeHandle return theirs.
 */
#include "host/system/LocalWriteBuffer.h"

#include "host/system/HeldPathPosix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace OstrelClient {

namespace {

std::error_code lastErrno()
{
    return std::error_code(errno, std::generic_category());
}

} // namespace

std::error_code LocalWriteBuffer::createNew(const std::filesystem::path& path)
{
    const AtPath at = atPath(path);
    // O_EXCL makes an existing name fail, so no file already there is opened or truncated. The
    // umask narrows 0666.
    int file = ::openat(at.folder, at.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0)
        return lastErrno();
    handle = file;
    return std::error_code();
}

bool LocalWriteBuffer::writeAll(const char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(static_cast<int>(handle), bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so it gets io_error; retrying it could loop
            // forever.
            firstError = written < 0 ? lastErrno() : std::make_error_code(std::errc::io_error);
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

std::error_code LocalWriteBuffer::closeHandle()
{
    return ::close(static_cast<int>(handle)) == 0 ? std::error_code() : lastErrno();
}

} // namespace OstrelClient
