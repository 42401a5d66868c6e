#include "FileOpsFixture.h"

namespace OstrelTest {

void FileOpsTest::SetUp()
{
    channel.reset(createNetChannel());
    ASSERT_NE(channel, nullptr);
    channel->OpenConnection(folder.uri());
}

std::string FileOpsTest::completed(const std::string& relative) const
{
    return folder.uri().ToString(false) + relative;
}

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
