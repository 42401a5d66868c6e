/*
 * Serves a local file through the standard stream buffer calls with a single block of memory,
 * which is the get area in Read mode and the put area in CreateOrTruncate mode, so an open buffer
 * works in one direction only. Reading refills it from underflow(); written bytes gather there
 * until overflow(), sync() or close() passes them to writePending(). Failures to open, read, write
 * or close go through recordFailure(), and once one is recorded, reads, writes and seeks no longer
 * reach the file.
 */
#include "host/LocalFileBuffer.h"

#include <stdexcept>

namespace OstrelClient {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

} // namespace

LocalFileBuffer::LocalFileBuffer() : buffer(kBufferSize) {}

LocalFileBuffer::~LocalFileBuffer()
{
    // The result is lost here, so a caller that must know whether the last bytes were written
    // calls close() first.
    close();
}

bool LocalFileBuffer::open(const std::filesystem::path& path, Mode openMode)
{
    close();
    mode = openMode;
    if (!openNative(path, openMode)) {
        recordFailure();
        return false;
    }
    isOpen = true;
    setg(nullptr, nullptr, nullptr);
    if (mode == Mode::Read)
        setp(nullptr, nullptr);
    else
        setp(buffer.data(), buffer.data() + buffer.size());
    return true;
}

bool LocalFileBuffer::close()
{
    // A repeated close touches no handle and still reports an earlier failure.
    if (!isOpen)
        return !hasFailure;
    // The handle is closed below even when this write fails, so it does not leak.
    bool written = mode == Mode::Read || writePending();
    isOpen = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    if (!closeNative()) {
        // A network file system may report a failed write only when the file is closed.
        recordFailure();
        return false;
    }
    return written && !hasFailure;
}

LocalFileBuffer::int_type LocalFileBuffer::underflow()
{
    if (!isOpen || mode != Mode::Read || hasFailure)
        return traits_type::eof();
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    std::size_t count = 0;
    if (!readNative(buffer.data(), buffer.size(), count)) {
        recordFailure();
        // A throw sets badbit on the stream: returning the end would let a failed read pass
        // for a file that simply ended there.
        throw std::runtime_error("local file read failed");
    }
    if (count == 0)
        return traits_type::eof();
    setg(buffer.data(), buffer.data(), buffer.data() + count);
    return traits_type::to_int_type(*gptr());
}

LocalFileBuffer::int_type LocalFileBuffer::overflow(int_type c)
{
    if (!isOpen || mode == Mode::Read || !writePending())
        return traits_type::eof();
    // Called with eof, this is a request to flush only, and the answer must differ from eof to
    // mean success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int LocalFileBuffer::sync()
{
    if (!isOpen || mode == Mode::Read)
        return 0;
    return writePending() ? 0 : -1;
}

bool LocalFileBuffer::writePending()
{
    if (hasFailure)
        return false;
    std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (pending != 0 && !writeNative(pbase(), pending)) {
        recordFailure();
        return false;
    }
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
}

LocalFileBuffer::pos_type LocalFileBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                   std::ios_base::openmode)
{
    const pos_type failed = pos_type(off_type(-1));
    if (!isOpen || mode != Mode::Read || hasFailure)
        return failed;
    // A pipe or a device has no position: the caller learns that, the file has not failed.
    std::int64_t nativePosition = seekNative(0, Origin::Current);
    if (nativePosition < 0)
        return failed;
    // The system's position is ahead of the reader by the unread bytes: with 65536 read and 100
    // consumed, 65536 - 65436 gives 100.
    std::int64_t position = nativePosition - static_cast<std::int64_t>(egptr() - gptr());
    // A plain query of the position returns before the buffered bytes are dropped.
    if (way == std::ios_base::cur && offset == 0)
        return pos_type(off_type(position));
    std::int64_t target = 0;
    if (way == std::ios_base::end)
        target = seekNative(offset, Origin::End);
    else
        target = seekNative(way == std::ios_base::cur ? position + offset : offset, Origin::Start);
    // The buffered bytes belong to the old position; the next read must fetch from the new one.
    setg(nullptr, nullptr, nullptr);
    return target < 0 ? failed : pos_type(off_type(target));
}

LocalFileBuffer::pos_type LocalFileBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

void LocalFileBuffer::recordFailure()
{
    // Read before anything else can overwrite the system's error.
    SystemError error = lastSystemError();
    if (hasFailure)
        return;
    firstFailure = error;
    hasFailure = true;
}

} // namespace OstrelClient
