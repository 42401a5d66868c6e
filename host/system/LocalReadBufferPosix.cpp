/*
 * Carries out the buffer's native operations on a POSIX descriptor kept in handle. What
 * openNative() learns about the object decides whether readNative() waits for input before each
 * read. Opening and reading start again when a signal interrupts them.
 */
#include "host/system/LocalReadBuffer.h"

#include "host/system/HeldPathPosix.h"
#include "host/system/InputWakeup.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OstrelClient {

bool LocalReadBuffer::openNative(const std::filesystem::path& path, bool knownFile)
{
    const AtPath at = atPath(path);
    int descriptor = -1;
    do
        descriptor = ::openat(at.folder, at.name.c_str(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    handle = descriptor;
    if (descriptor < 0)
        return false;
    struct stat status;
    // A known file is spared the look. If fstat() fails, both flags stay false: the position is
    // not tracked and reads do not wait first.
    const bool looked = !knownFile && ::fstat(descriptor, &status) == 0;
    isRegularFile = knownFile || (looked && S_ISREG(status.st_mode));
    mayWaitForData = looked && !S_ISREG(status.st_mode);
    return true;
}

LocalReadBuffer::NativeRead LocalReadBuffer::readNative(char* into, std::size_t size, std::size_t& count)
{
    for (;;) {
        // A read on an empty pipe could block for good; waiting here first lets the transfer give
        // up.
        if (mayWaitForData) {
            const InputWait wait = waitForInput(static_cast<int>(handle));
            if (wait == InputWait::GaveUp)
                return NativeRead::GaveUp;
            if (wait == InputWait::Failed)
                return NativeRead::Failed;
        }
        ssize_t got = ::read(static_cast<int>(handle), into, size);
        // Zero bytes also count as data; underflow() turns them into the end of the file.
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return NativeRead::Data;
        }
        // After a signal the loop goes through the wait again, not straight to the read.
        if (errno != EINTR)
            return NativeRead::Failed;
    }
}

std::int64_t LocalReadBuffer::seekNative(std::int64_t offset, Origin origin)
{
    int whence = origin == Origin::Start ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    // On a pipe lseek() returns -1, which seekoff() takes for having no position.
    return static_cast<std::int64_t>(::lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence));
}

bool LocalReadBuffer::stateNative(FileState& current) const
{
    return openFileState(handle, current);
}

void LocalReadBuffer::closeNative()
{
    // Nothing was written: a failed close loses nothing. The descriptor is gone either way.
    ::close(static_cast<int>(handle));
    handle = -1;
}

} // namespace OstrelClient
