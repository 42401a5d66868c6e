// The client's parts on Windows: its own device names, and the codes of its own calls.

#include "ClientPartsFixture.h"

#include "host/system/Processors.h"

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

// Whether to watch for a request's end depends on the processors this process may use, not
// on those of the machine.
TEST(ClientProcessors, CountOnlyThoseThisProcessMayRunOn)
{
    DWORD_PTR allowed = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &allowed, &system)) << ::GetLastError();
    unsigned count = 0;
    for (DWORD_PTR left = allowed; left != 0; left &= left - 1)
        ++count;
    EXPECT_EQ(usableProcessors(), count);
    if (!::SetProcessAffinityMask(::GetCurrentProcess(), allowed & (~allowed + 1)))
        GTEST_SKIP() << "this system lets the process choose no processors of its own: " << ::GetLastError();
    const unsigned usable = usableProcessors();
    ::SetProcessAffinityMask(::GetCurrentProcess(), allowed);
    EXPECT_EQ(usable, 1u);
}

} // namespace

} // namespace OstrelClientTest
