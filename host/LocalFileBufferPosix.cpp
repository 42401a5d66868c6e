/*
 * The POSIX side of the buffer, on raw descriptors. Opening, reading and writing repeat a call
 * that a signal interrupted, so EINTR never surfaces from them as a failure; other errors stay in
 * errno for the caller to collect at once.
 */
#include "host/LocalFileBuffer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace OstrelClient {

bool LocalFileBuffer::openNative(const std::filesystem::path& path, Mode openMode)
{
    // An existing file loses its contents as soon as it is opened for writing.
    int flags = openMode == Mode::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    int descriptor = -1;
    do
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    handle = descriptor;
    return descriptor >= 0;
}

bool LocalFileBuffer::readNative(char* into, std::size_t size, std::size_t& count)
{
    for (;;) {
        ssize_t got = ::read(static_cast<int>(handle), into, size);
        if (got >= 0) {
            // Zero bytes is a success that marks the end of the file.
            count = static_cast<std::size_t>(got);
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

bool LocalFileBuffer::writeNative(const char* from, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(static_cast<int>(handle), from, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // One call may take only part: after 4096 of 65536 bytes, the next starts 4096 further on
        // with 61440 left.
        from += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t LocalFileBuffer::seekNative(std::int64_t offset, Origin origin)
{
    int whence = origin == Origin::Start ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    // On a pipe lseek gives -1, which the caller takes as having no position.
    return static_cast<std::int64_t>(::lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence));
}

bool LocalFileBuffer::closeNative()
{
    // The descriptor is gone after close even when it reports EINTR: never close it twice.
    int result = ::close(static_cast<int>(handle));
    handle = -1;
    return result == 0 || errno == EINTR;
}

} // namespace OstrelClient
