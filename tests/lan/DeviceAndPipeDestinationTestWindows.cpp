// Transfers onto what is not a regular file of an ordinary disk: a device, a named pipe, a
// file system that has no room left.
// On Windows each case is skipped, saying why.

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

TEST(DeviceAndPipeDestinationTest, TransfersOntoAFullDeviceAreNoSpaceAndLeaveTheDevice)
{
    GTEST_SKIP() << "a device that is always full is arranged only on Linux (/dev/full)";
}

TEST(DeviceAndPipeDestinationTest, AnAbortedTransferOntoANamedPipeLeavesThePipe)
{
    GTEST_SKIP() << "named pipes in a folder exist only on Linux";
}

TEST(FullFileSystemTest, TransfersOntoAFullFileSystemAreNoSpaceAndLeaveNoDestination)
{
    GTEST_SKIP() << "a small file system is mounted only on Linux (tmpfs)";
}

} // namespace
} // namespace OstrelTest
