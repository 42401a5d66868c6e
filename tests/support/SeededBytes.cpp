/*
 * Fills a string from mt19937, whose sequence the C++ standard fixes, so a seed gives equal bytes
 * on every platform.
 */
#include "support/SeededBytes.h"

#include <random>

namespace OstrelTest {

std::string seededBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace OstrelTest
