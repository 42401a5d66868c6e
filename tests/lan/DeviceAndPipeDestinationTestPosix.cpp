// Transfers onto what is not a regular file of an ordinary disk: a device, a named pipe, a
// file system that has no room left.

#include "FileOpsFixture.h"
#include "support/RecordingListener.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using DeviceAndPipeDestinationTest = FileOpsTest;

// A node of the device that is always full, made in the test folder so that a fault that
// deletes the destination cannot take the system's own /dev/full with it.
TEST_F(DeviceAndPipeDestinationTest, TransfersOntoAFullDeviceAreNoSpaceAndLeaveTheDevice)
{
    struct stat system;
    if (::stat("/dev/full", &system) != 0 || !S_ISCHR(system.st_mode))
        GTEST_SKIP() << "this system has no /dev/full";
    if (::mknod(folder.path("full").c_str(), S_IFCHR | 0666, system.st_rdev) != 0)
        GTEST_SKIP() << "this process may not make a device node (needs root and a file system that allows "
                        "devices)";
    folder.writeFile("source.bin", seededBytes(10000));

    std::istringstream in(seededBytes(10000));
    const OstrelException put = caughtError([&] { channel->PutData(in, Kelm::URI("full"), false); });
    const OstrelException copy = caughtError([&] { channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("full")); });

    for (const OstrelException& error : {put, copy}) {
        EXPECT_EQ(error.category, NO_SPACE) << errorCategoryName(error.category);
        EXPECT_EQ(error.uri.ToString(false), completed("full"));
    }
    struct stat node;
    ASSERT_EQ(::stat(folder.path("full").c_str(), &node), 0) << "the device node is gone";
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    EXPECT_EQ(node.st_rdev, system.st_rdev);
}

// Only a regular file that the transfer wrote may be deleted when it fails.
TEST_F(DeviceAndPipeDestinationTest, AnAbortedTransferOntoANamedPipeLeavesThePipe)
{
    const std::string pipePath = TempFolder::utf8(folder.path("pipe"));
    if (::mkfifo(pipePath.c_str(), 0666) != 0)
        GTEST_SKIP() << "this file system cannot hold a named pipe";
    // A reader that never blocks the writer: two blocks fit in the pipe's buffer.
    const int reader = ::open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RecordingListener listener;
    listener.onNotify = [](NetChannel* ch, int event) {
        if (event == ChannelEventProgress)
            ch->Abort();
    };
    std::istringstream in(seededBytes(2 * 4096));

    const OstrelException error = caughtError([&] { channel->PutData(in, Kelm::URI("pipe"), false, &listener); });
    ::close(reader);

    EXPECT_EQ(error.category, ABORTED);
    struct stat node;
    ASSERT_EQ(::stat(pipePath.c_str(), &node), 0) << "the pipe is gone";
    EXPECT_TRUE(S_ISFIFO(node.st_mode));
}

void fillSmallDiskInChild(const TempFolder& folder, ChildReport& report)
{
    const std::string mountPoint = TempFolder::utf8(folder.path("small"));
    if (!enterPrivateMountNamespace()
        || ::mount("ostrel-small", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        return report.skip("this process may mount no small file system (not root, no user namespaces)");
    std::unique_ptr<NetChannel> channel(createNetChannel());
    const int connected = categoryOf([&] { channel->OpenConnection(folder.uri()); });
    if (connected != kNothingThrown)
        return report.fail("the channel cannot reach the test folder: " + ChildReport::categoryText(connected));
    const std::string tooMuch = seededBytes(200 * 1024);
    std::istringstream in(tooMuch);
    report.expectCategory(categoryOf([&] { channel->PutData(in, Kelm::URI("small/put.bin"), false); }), NO_SPACE,
                          "PutData onto the full file system");
    report.expect(!folder.exists("small/put.bin"), "PutData left its destination on the full file system");
    report.expectCategory(categoryOf([&] { channel->RemoteCopy(Kelm::URI("big.bin"), Kelm::URI("small/copy.bin")); }),
                          NO_SPACE, "RemoteCopy onto the full file system");
    report.expect(!folder.exists("small/copy.bin"), "RemoteCopy left its destination on the full file system");
}

// No channel of its own in this process: the child makes the one it uses.
TEST(FullFileSystemTest, TransfersOntoAFullFileSystemAreNoSpaceAndLeaveNoDestination)
{
    if (const char* reason = whyNoChildProcesses())
        GTEST_SKIP() << reason;
    TempFolder folder;
    folder.makeDirectory("small");
    folder.writeFile("big.bin", seededBytes(200 * 1024));

    OSTREL_EXPECT_CHILD_PASSED(runInChild([&](ChildReport& report) { fillSmallDiskInChild(folder, report); }));
}

} // namespace
} // namespace OstrelTest
