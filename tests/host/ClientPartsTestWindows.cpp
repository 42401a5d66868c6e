// The client's parts on Windows: its own device names, and the codes of its own calls.

#include "ClientPartsFixture.h"


#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace OstrelClientTest {

const int kNoSpaceCode = 112;  // ERROR_DISK_FULL
const int kNoFolderCode = 3;   // ERROR_PATH_NOT_FOUND

std::vector<std::filesystem::path> pipesAndDevicesIn(const TempFolder& folder)
{
    std::vector<std::filesystem::path> destinations;
    destinations.push_back(folder.path("NUL"));
    destinations.push_back(folder.path("com1.txt"));
    return destinations;
}

namespace {

TEST(ClientLocalOutput, AFailedWriteIsReportedWithTheSystemsReason)
{
    GTEST_SKIP() << "a small file system is mounted only on Linux (a size-limited tmpfs); this build cannot";
}


} // namespace

} // namespace OstrelClientTest
