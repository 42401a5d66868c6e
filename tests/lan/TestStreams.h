#ifndef OSTREL_TESTS_LAN_TESTSTREAMS_H
#define OSTREL_TESTS_LAN_TESTSTREAMS_H

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <sstream>
#include <streambuf>
#include <string>

namespace OstrelTest {

// What a test stream buffer does once its limit is reached. A failure is a throw from the
// buffer: the stream turns it into badbit, or passes it on when its exception mask has badbit.
enum class AtLimit { End, Fail };

// Hands out `data` up to `limit` bytes. It cannot seek, so its stream cannot tell a position.
class LimitedInput : public std::streambuf {
public:
    LimitedInput(std::string data, std::size_t limit, AtLimit atLimit)
        : data(std::move(data)), limit(std::min(limit, this->data.size())), atLimit(atLimit)
    {
    }

protected:
    int_type underflow() override
    {
        if (position == limit) {
            if (atLimit == AtLimit::Fail)
                throw std::runtime_error("the host's input failed");
            return traits_type::eof();
        }
        current = data[position++];
        setg(&current, &current, &current + 1);
        return traits_type::to_int_type(current);
    }

private:
    std::string data;
    std::size_t limit;
    AtLimit atLimit;
    std::size_t position = 0;
    char current = 0;
};

// Tells its position and seeks to its end, but cannot seek back to a position it told.
class OneWaySeekingInput : public std::stringbuf {
public:
    explicit OneWaySeekingInput(const std::string& data) : std::stringbuf(data, std::ios::in) {}

protected:
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

} // namespace OstrelTest

#endif
