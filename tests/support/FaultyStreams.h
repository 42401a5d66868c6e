#ifndef OSTREL_TESTS_SUPPORT_FAULTYSTREAMS_H
#define OSTREL_TESTS_SUPPORT_FAULTYSTREAMS_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace OstrelTest {

// How a host's stream buffer misbehaves once it has passed on `limit` bytes. A throw from
// the buffer sets badbit on its stream; the stream passes the exception on only when its
// exception mask holds badbit, as a host that wants exceptions sets it.
enum class StreamFault {
    Fails,        // throws a runtime error; the stream shows badbit
    Throws,       // throws a runtime error that leaves the stream
    RunsOutOfMemory, // throws std::bad_alloc that leaves the stream
    ThrowsOnSeek  // (input only) throws when asked for its position or size
};

// What a faulty buffer throws once past its limit.
[[noreturn]] inline void raiseStreamFault(StreamFault fault, const char* failure)
{
    if (fault == StreamFault::RunsOutOfMemory)
        throw std::bad_alloc();
    throw std::runtime_error(failure);
}

class FaultyInput : public std::streambuf {
public:
    FaultyInput(std::string data, std::size_t limit, StreamFault fault)
        : data(std::move(data)), limit(limit), fault(fault)
    {
    }

protected:
    int_type underflow() override
    {
        if (position >= limit)
            raiseStreamFault(fault, "the host's input failed");
        if (position >= data.size())
            return traits_type::eof();
        // Blocks of up to 1000 bytes, so that the channel's 4096-byte reads cross them.
        const std::size_t count = std::min<std::size_t>({1000, data.size() - position, limit - position});
        char* start = &data[position];
        setg(start, start, start + count);
        position += count;
        return traits_type::to_int_type(*start);
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        if (fault == StreamFault::ThrowsOnSeek)
            throw std::runtime_error("the host's input cannot tell its size");
        // Like a pipe: no position, so the channel does not know the size in advance.
        (void)offset;
        (void)way;
        return pos_type(off_type(-1));
    }

private:
    std::string data;
    std::size_t limit;
    StreamFault fault;
    std::size_t position = 0;
};

class FaultyOutput : public std::streambuf {
public:
    FaultyOutput(std::size_t limit, StreamFault fault) : limit(limit), fault(fault) {}
    const std::string& received() const { return bytes; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (bytes.size() >= limit)
            raiseStreamFault(fault, "the host's output failed");
        bytes.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            overflow(traits_type::to_int_type(s[i]));
        return count;
    }

private:
    std::size_t limit;
    StreamFault fault;
    std::string bytes;
};

// Gives whole blocks of `data` (the channel's 4096 bytes each) until `blocks` are passed
// on, then runs `atFailure` and fails: a host stream that breaks at a known point of a
// transfer, with a hook to line something up with the failure.
class FailsAfterBlocks : public std::streambuf {
public:
    static constexpr std::size_t kBlock = 4096;

    FailsAfterBlocks(std::string data, std::size_t blocks, std::function<void()> atFailure)
        : data(std::move(data)), blocks(blocks), atFailure(std::move(atFailure))
    {
    }

protected:
    int_type underflow() override
    {
        if (served >= blocks * kBlock || served + kBlock > data.size()) {
            if (atFailure)
                atFailure();
            throw std::runtime_error("the host's input failed");
        }
        char* start = &data[served];
        setg(start, start, start + kBlock);
        served += kBlock;
        return traits_type::to_int_type(*start);
    }

private:
    std::string data;
    std::size_t blocks;
    std::function<void()> atFailure;
    std::size_t served = 0;
};

} // namespace OstrelTest

#endif
