#ifndef OSTREL_BENCH_NULLSTREAM_H
#define OSTREL_BENCH_NULLSTREAM_H

#include <ostream>
#include <streambuf>

namespace OstrelBench {

// An output stream that accepts everything and keeps nothing: a transfer's cost without
// the destination's.
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(nullptr) { rdbuf(&discard); }

private:
    class DiscardBuffer : public std::streambuf {
    protected:
        int_type overflow(int_type character) override { return traits_type::not_eof(character); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };
    DiscardBuffer discard;
};

} // namespace OstrelBench

#endif
