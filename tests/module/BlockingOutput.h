#ifndef OSTREL_TESTS_MODULE_BLOCKINGOUTPUT_H
#define OSTREL_TESTS_MODULE_BLOCKINGOUTPUT_H

#include "support/Latch.h"

#include <ostream>
#include <streambuf>

namespace OstrelTest {

// A host stream that holds the worker inside a request: its first write opens `entered`
// and waits (bounded) for `release`. Everything written is dropped.
class BlockingOutput : public std::ostream {
public:
    BlockingOutput() : std::ostream(&buffer) {}

    Latch entered;
    Latch release;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(BlockingOutput& owner) : owner(owner) {}

    protected:
        std::streamsize xsputn(const char*, std::streamsize count) override
        {
            hold();
            return count;
        }
        int_type overflow(int_type c) override
        {
            hold();
            return traits_type::not_eof(c);
        }

    private:
        void hold()
        {
            owner.entered.open();
            owner.release.wait();
        }
        BlockingOutput& owner;
    };

    Buffer buffer{*this};
};

} // namespace OstrelTest

#endif
