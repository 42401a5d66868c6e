#ifndef OSTREL_HOST_TIMEFORMAT_H
#define OSTREL_HOST_TIMEFORMAT_H

#include <cstdint>
#include <string>

namespace OstrelClient {

// A Windows file time (100 ns intervals since 1601-01-01 00:00 UTC) in ISO 8601, UTC:
// "2024-05-06T07:08:09Z", or with the full precision of the value,
// "2024-05-06T07:08:09.1234567Z".
std::string isoTime(std::int64_t fileTime, bool withFraction = false);

} // namespace OstrelClient

#endif
