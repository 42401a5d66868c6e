// Transfers onto a file system that runs out of room: NO_SPACE, no partial destination, the
// source and the neighbours untouched, and the space given back. The small file system is
// a size-limited tmpfs in a mount namespace of a child process, gone when the child ends.

#include "FaultFixture.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

constexpr std::size_t kTooMuch = 200 * 1024;

unsigned long long freeBlocks(const std::string& path)
{
    struct statvfs status;
    return ::statvfs(path.c_str(), &status) == 0 ? status.f_bfree : 0;
}

// Writes until the file system refuses: afterwards not one more block fits.
void fillUp(const std::filesystem::path& path)
{
    std::ofstream filler(path, std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

void transfersOntoAFullFileSystem(const TempFolder& folder, ChildReport& report)
{
    if (!enterPrivateMountNamespace())
        return report.skip("this process may make no mount namespace of its own (needs root or user namespaces)");
    const std::string mountPoint = TempFolder::utf8(folder.path("small"));
    if (::mount("ostrel-small", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        return report.skip(std::string("cannot mount a size-limited tmpfs: ") + std::strerror(errno));
    folder.writeFile("small/neighbour.txt", "a neighbour that must survive");

    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());
    const FolderSnapshot before = snapshotOf(folder.path());
    const unsigned long long spaceBefore = freeBlocks(mountPoint);

    std::istringstream tooMuch(seededBytes(kTooMuch));
    report.expectCategory(categoryOf([&] { channel->PutData(tooMuch, Kelm::URI("small/put.bin"), false); }), NO_SPACE,
                          "PutData of more than the file system holds");
    report.expectCategory(
        categoryOf([&] { channel->RemoteCopy(Kelm::URI("big.bin"), Kelm::URI("small/copy.bin")); }), NO_SPACE,
        "RemoteCopy of more than the file system holds");
    report.expect(changesBetween(before, snapshotOf(folder.path())).empty(),
                  "the failed transfers changed files: " + changesBetween(before, snapshotOf(folder.path())));
    report.expect(freeBlocks(mountPoint) == spaceBefore, "the failed transfers did not give the space back");

    // Full to the last block: even a copy of a few bytes on the same file system fails, and
    // its source beside it stays as it was.
    fillUp(folder.path("small/filler"));
    const FolderSnapshot full = snapshotOf(folder.path());
    report.expectCategory(
        categoryOf([&] { channel->RemoteCopy(Kelm::URI("small/neighbour.txt"), Kelm::URI("small/again.txt")); }),
        NO_SPACE, "RemoteCopy onto a full file system");
    std::istringstream few("a few bytes");
    report.expectCategory(categoryOf([&] { channel->PutData(few, Kelm::URI("small/few.txt"), false); }), NO_SPACE,
                          "PutData of a few bytes onto a full file system");
    report.expect(changesBetween(full, snapshotOf(folder.path())).empty(),
                  "the failed transfers changed files: " + changesBetween(full, snapshotOf(folder.path())));

    std::filesystem::remove(folder.path("small/filler"));
    std::istringstream fits("fits now");
    report.expectCategory(categoryOf([&] { channel->PutData(fits, Kelm::URI("small/fits.txt"), false); }),
                          kNothingThrown, "PutData once there is room again");
    channel.reset();
    ::umount2(mountPoint.c_str(), MNT_DETACH);
}

using FullDiskFaultTest = FaultTest;

TEST_F(FullDiskFaultTest, TransfersOntoAFullFileSystemAreNoSpaceAndLoseNothing)
{
    folder.makeDirectory("small");
    folder.writeFile("big.bin", seededBytes(kTooMuch, 3));
    const FolderSnapshot before = snapshotOf(folder.path());

    OSTREL_EXPECT_CHILD_PASSED(runInChild([&](ChildReport& report) { transfersOntoAFullFileSystem(folder, report); }));
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "") << "the source on the large disk changed";
}

} // namespace
} // namespace OstrelTest
