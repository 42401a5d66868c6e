// A failed transfer where /proc cannot be seen (a container or chroot without it): the
// destination is still deleted, found where it was opened, and nothing else is touched. The
// empty /proc is a tmpfs over it in a mount namespace of a child process.

#include "FaultFixture.h"
#include "support/FaultyStreams.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <istream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using HiddenProcFaultTest = FaultTest;

TEST_F(HiddenProcFaultTest, AFailedTransferStillDeletesOnlyItsDestination)
{
    folder.writeFile("neighbour.bin", seededBytes(3 * 4096, 5));
    folder.writeFile("replaced.bin", "an older file that the transfer empties");
    const FolderSnapshot before = snapshotOf(folder.path());
    OSTREL_EXPECT_CHILD_PASSED(runInChild([&](ChildReport& child) {
        if (!enterPrivateMountNamespace())
            return child.skip("this process may make no mount namespace of its own (needs root or user namespaces)");
        if (::mount("ostrel-no-proc", "/proc", "tmpfs", 0, "size=16k") != 0)
            return child.skip(std::string("cannot hide /proc: ") + std::strerror(errno));
        std::unique_ptr<NetChannel> channel(createNetChannel());
        channel->OpenConnection(folder.uri());

        // A new file, and one that the transfer empties: both are the transfer's to delete.
        for (const char* destination : {"put.bin", "replaced.bin"}) {
            FaultyInput input(seededBytes(3 * 4096), 2 * 4096, StreamFault::Fails);
            std::istream source(&input);
            OstrelException failure(UNKNOWN_ERROR);
            try {
                channel->PutData(source, Kelm::URI(destination), false);
            } catch (const OstrelException& error) {
                failure = error;
            }
            child.expectCategory(failure.category, STREAM_ERROR, std::string("the failed PutData to ") + destination);
            child.expect(!folder.exists(destination),
                         std::string("the failed PutData left ") + destination + ": " + failure.message);
        }
        child.expect(changesBetween(before, snapshotOf(folder.path()), "replaced.bin").empty(),
                     "the failed transfers changed other files: "
                         + changesBetween(before, snapshotOf(folder.path()), "replaced.bin"));
        channel.reset();
        ::umount2("/proc", MNT_DETACH);
    }));
}

} // namespace
} // namespace OstrelTest
