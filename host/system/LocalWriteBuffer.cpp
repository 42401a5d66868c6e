/*
 * Stream buffer that gathers output and passes it to a file handle in large pieces. The first
 * error sticks: later flushes drop their bytes and fail, and close reports it.
 */
#include "host/system/LocalWriteBuffer.h"

#include <cstring>

namespace OstrelClient {

namespace {

const std::size_t kBufferSize = 64 * 1024;

} // namespace

LocalWriteBuffer::LocalWriteBuffer() : handle(-1), buffer(kBufferSize)
{
    setp(buffer.data(), buffer.data() + buffer.size());
}

LocalWriteBuffer::~LocalWriteBuffer()
{
    close();
}

std::error_code LocalWriteBuffer::close()
{
    // A repeated close gives the same result again.
    if (handle == -1)
        return firstError;
    flushBuffer();
    std::error_code closing = closeHandle();
    handle = -1;
    // An earlier write error outranks one from closing.
    if (!firstError)
        firstError = closing;
    return firstError;
}

bool LocalWriteBuffer::flushBuffer()
{
    std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    // The count is taken before this reset empties the buffer, which happens even if the write
    // then fails.
    setp(buffer.data(), buffer.data() + buffer.size());
    if (firstError || handle == -1)
        return false;
    return count == 0 || writeAll(buffer.data(), count);
}

LocalWriteBuffer::int_type LocalWriteBuffer::overflow(int_type c)
{
    if (!flushBuffer())
        return traits_type::eof();
    // End-of-file as argument asks only for a flush; not_eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize LocalWriteBuffer::xsputn(const char* bytes, std::streamsize count)
{
    std::size_t size = static_cast<std::size_t>(count);
    std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    // With 60000 of 65536 bytes used, 5536 more still fit; 5537 cause a flush and a direct write.
    if (size <= room) {
        std::memcpy(pptr(), bytes, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // Large blocks go straight to the file, after what was buffered before them.
    if (!flushBuffer() || !writeAll(bytes, size))
        return 0;
    return count;
}

int LocalWriteBuffer::sync()
{
    return flushBuffer() ? 0 : -1;
}

} // namespace OstrelClient
