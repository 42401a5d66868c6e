/*
 * Fills a string from a generator with a fixed start, so equal counts give equal bytes.
 */
#include "FileOpsFixture.h"

namespace OstrelTest {

std::string patternedBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    unsigned state = 12345u;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

} // namespace OstrelTest
