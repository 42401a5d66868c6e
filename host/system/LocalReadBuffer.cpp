/*
 * Serves a local file to a stream in blocks of up to 64 KiB, with the system calls left to the
 * platform's native functions. Opening and seeking leave the get area empty, and underflow()
 * refills it at the native position. For a regular file nativeOffset follows that position, so
 * that asking for it costs no system call; a negative value means the system must be asked. The
 * first recorded failure is kept and stops further reads and seeks.
 */
#include "host/system/LocalReadBuffer.h"

#include <stdexcept>

namespace OstrelClient {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

} // namespace

LocalReadBuffer::LocalReadBuffer() : buffer(kBufferSize) {}

LocalReadBuffer::~LocalReadBuffer()
{
    close();
}

bool LocalReadBuffer::open(const std::filesystem::path& path, bool knownFile)
{
    close();
    if (!openNative(path, knownFile)) {
        // Must directly follow the failed call, because it picks up the system's last error.
        recordFailure();
        return false;
    }
    isOpen = true;
    nativeOffset = isRegularFile ? 0 : -1;
    setg(nullptr, nullptr, nullptr);
    return true;
}

void LocalReadBuffer::close()
{
    if (!isOpen)
        return;
    // Cleared first, so a second close, such as the destructor's after an explicit one, does
    // nothing.
    isOpen = false;
    setg(nullptr, nullptr, nullptr);
    closeNative();
}

bool LocalReadBuffer::state(FileState& current) const
{
    return isOpen && !mayWaitForData && stateNative(current);
}

LocalReadBuffer::int_type LocalReadBuffer::underflow()
{
    if (!isOpen || hasFailure)
        return traits_type::eof();
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    std::size_t count = 0;
    const NativeRead read = readNative(buffer.data(), buffer.size(), count);
    // The transfer was aborted and its read woken: the abort is what the channel reports.
    if (read == NativeRead::GaveUp)
        throw std::runtime_error("local file read gave up");
    if (read == NativeRead::Failed) {
        recordFailure();
        // A throw sets badbit on the stream: returning the end would let a failed read pass
        // for a file that simply ended there.
        throw std::runtime_error("local file read failed");
    }
    // A successful read of no bytes is the end of the data.
    if (count == 0)
        return traits_type::eof();
    if (nativeOffset >= 0)
        nativeOffset += static_cast<std::int64_t>(count);
    setg(buffer.data(), buffer.data(), buffer.data() + count);
    return traits_type::to_int_type(*gptr());
}

LocalReadBuffer::pos_type LocalReadBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                   std::ios_base::openmode)
{
    const pos_type failed = pos_type(off_type(-1));
    if (!isOpen || hasFailure)
        return failed;
    // A pipe or a device has no position: the caller learns that, the file has not failed.
    std::int64_t nativePosition = nativeOffset >= 0 ? nativeOffset : seekNative(0, Origin::Current);
    if (nativePosition < 0)
        return failed;
    // The native position is that of the block's end, ahead of the reader: with 65536 bytes read
    // and 65000 still unread, the reader stands at 536.
    std::int64_t position = nativePosition - static_cast<std::int64_t>(egptr() - gptr());
    // A mere question for the position keeps the buffered bytes.
    if (way == std::ios_base::cur && offset == 0)
        return pos_type(off_type(position));
    std::int64_t target = 0;
    if (way == std::ios_base::end)
        target = seekNative(offset, Origin::End);
    else
        target = seekNative(way == std::ios_base::cur ? position + offset : offset, Origin::Start);
    // A failed seek stores -1 here, so the next one asks the system for the position.
    if (nativeOffset >= 0)
        nativeOffset = target;
    // The buffered bytes belong to the old position and must not be served at the new one.
    setg(nullptr, nullptr, nullptr);
    return target < 0 ? failed : pos_type(off_type(target));
}

LocalReadBuffer::pos_type LocalReadBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

void LocalReadBuffer::recordFailure()
{
    // Taken before anything else can change the system's last error.
    SystemError error = lastSystemError();
    if (hasFailure)
        return;
    firstFailure = error;
    hasFailure = true;
}

} // namespace OstrelClient
