#ifndef KELM_TIMESTAMP_H
#define KELM_TIMESTAMP_H

#include <Kelm/Export.h>

#include <cstdint>

namespace Kelm {

// A point in time as an opaque 64-bit value. The channel stores Windows file times
// (100 ns intervals since 1601-01-01 00:00 UTC) unconverted.
class KELM_API TimeStamp {
public:
    TimeStamp() = default;
    explicit TimeStamp(std::int64_t value) : value(value) {}

    std::int64_t GetValue() const { return value; }

    bool operator==(const TimeStamp& other) const { return value == other.value; }
    bool operator!=(const TimeStamp& other) const { return value != other.value; }

private:
    std::int64_t value = 0;
};

static_assert(sizeof(TimeStamp) == 8, "TimeStamp is an 8-byte value");

} // namespace Kelm

#endif
