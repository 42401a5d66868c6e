#include "host/system/StandardInput.h"

#include <atomic>
#include <stdexcept>
#include <streambuf>
#include <vector>

namespace OstrelClient {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

class StandardInputBuffer : public std::streambuf {
public:
    StandardInputBuffer() : buffer(kBufferSize) {}

    bool hasFailure = false;
    SystemError failure;

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        std::size_t count = 0;
        StandardInputRead result = hasFailure ? StandardInputRead::GaveUp
                                              : readStandardInput(buffer.data(), buffer.size(), count);
        if (result == StandardInputRead::Failed) {
            failure = lastSystemError();
            hasFailure = true;
        }
        // A throw sets badbit on the stream: the end of the input would pass the bytes so far
        // for all there was.
        if (result != StandardInputRead::Data)
            throw std::runtime_error("standard input gave up");
        if (count == 0)
            return traits_type::eof();
        consumed += count;
        setg(buffer.data(), buffer.data(), buffer.data() + count);
        return traits_type::to_int_type(*gptr());
    }

    // Only the number of bytes read so far: standard input cannot be wound back or measured,
    // even when it is a file.
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        if (way != std::ios_base::cur || offset != 0)
            return pos_type(off_type(-1));
        return pos_type(off_type(consumed - static_cast<std::size_t>(egptr() - gptr())));
    }

private:
    std::vector<char> buffer;
    std::size_t consumed = 0;
};

StandardInputBuffer& standardInputBuffer()
{
    static StandardInputBuffer buffer;
    return buffer;
}

} // namespace

std::istream& StandardInput::stream()
{
    static std::istream input(&standardInputBuffer());
    return input;
}

void StandardInput::giveUp()
{
    wakeStandardInput();
}

void StandardInput::resume()
{
    resumeStandardInput();
}

bool StandardInput::failed()
{
    return standardInputBuffer().hasFailure;
}

const SystemError& StandardInput::failure()
{
    return standardInputBuffer().failure;
}

} // namespace OstrelClient
