#ifndef OSTREL_TESTS_SUPPORT_SEEDEDBYTES_H
#define OSTREL_TESTS_SUPPORT_SEEDEDBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace OstrelTest {

// Bytes that differ from block to block, so that a lost or misplaced block shows; the same
// seed gives the same bytes.
std::string seededBytes(std::size_t count, std::uint32_t seed = 1);

} // namespace OstrelTest

#endif
