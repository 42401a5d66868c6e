// Changes on a read-only file system are refused with PERMISSION_DENIED and change nothing,
// for root too; reading still works. Two kinds of read-only mount, each in a mount
// namespace of a child process: a tmpfs remounted read-only, and a read-only bind mount of
// an ordinary folder.

#include "FaultFixture.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

enum class ReadOnlyMount { RemountedTmpfs, BindMount };

struct Change {
    const char* name;
    std::function<void(NetChannel&)> run;
};

// Paths are relative to the folder the channel is connected to, with the mount at "ro". Entries
// share names such as ro/keep.txt and ro/copy.txt, which works because a refused change leaves the
// tree as the next entry expects it.
const Change kChanges[] = {
    {"PutData of a new file", [](NetChannel& ch) {
         std::istringstream in("new");
         ch.PutData(in, Kelm::URI("ro/new.txt"), false);
     }},
    {"PutData of a new file, exclusive", [](NetChannel& ch) {
         std::istringstream in("new");
         ch.PutData(in, Kelm::URI("ro/new.txt"), true);
     }},
    {"PutData onto a file", [](NetChannel& ch) {
         std::istringstream in("replaced");
         ch.PutData(in, Kelm::URI("ro/keep.txt"), false);
     }},
    {"RemoteCopy to a new file", [](NetChannel& ch) { ch.RemoteCopy(Kelm::URI("outside.txt"), Kelm::URI("ro/copy.txt")); }},
    {"RemoteCopy onto a file", [](NetChannel& ch) { ch.RemoteCopy(Kelm::URI("outside.txt"), Kelm::URI("ro/keep.txt")); }},
    {"RemoteCopy within it", [](NetChannel& ch) { ch.RemoteCopy(Kelm::URI("ro/keep.txt"), Kelm::URI("ro/copy.txt")); }},
    {"MkDir", [](NetChannel& ch) { ch.MkDir(Kelm::URI("ro/made")); }},
    {"RemoveFile", [](NetChannel& ch) { ch.RemoveFile(Kelm::URI("ro/keep.txt")); }},
    {"RemoveDir", [](NetChannel& ch) { ch.RemoveDir(Kelm::URI("ro/empty")); }},
    {"Rename within it", [](NetChannel& ch) { ch.Rename(Kelm::URI("ro/keep.txt"), Kelm::URI("ro/moved.txt")); }},
};

// Mounts over the existing folder "ro" and returns false with the system's reason in `failure`.
// Either kind ends up showing a keep.txt and an empty folder "empty", so one table of changes
// serves both.
bool mountReadOnly(ReadOnlyMount kind, const TempFolder& folder, std::string& failure)
{
    const std::string target = TempFolder::utf8(folder.path("ro"));
    if (kind == ReadOnlyMount::RemountedTmpfs) {
        if (::mount("ostrel-ro", target.c_str(), "tmpfs", 0, "size=1m") != 0) {
            failure = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        // The new tmpfs starts empty and hides whatever "ro" held, so it has to be filled here,
        // between the writable mount and the read-only remount.
        folder.writeFile("ro/keep.txt", "kept on the read-only file system");
        folder.makeDirectory("ro/empty");
        if (::mount("ostrel-ro", target.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            failure = std::string("cannot remount the tmpfs read-only: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string source = TempFolder::utf8(folder.path("data"));
    // Linux ignores MS_RDONLY on the call that creates a bind mount, so a second call sets it.
    // MS_BIND in that remount limits the flag to this one mount point; the file system beneath
    // stays writable.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        failure = std::string("cannot make a read-only bind mount: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void changesOnAReadOnlyFileSystem(ReadOnlyMount kind, const TempFolder& folder, ChildReport& report)
{
    // Has to come before the first mount, which would otherwise appear in the parent's view of the
    // folder too.
    if (!enterPrivateMountNamespace())
        return report.skip("this process may make no mount namespace of its own (needs root or user namespaces)");
    std::string failure;
    if (!mountReadOnly(kind, folder, failure))
        return report.skip(failure);

    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());
    // Taken after mounting, so that the mount's own files belong to the starting state and are not
    // reported as changes.
    const FolderSnapshot before = snapshotOf(folder.path());
    for (const Change& change : kChanges) {
        report.expectCategory(categoryOf([&] { change.run(*channel); }), PERMISSION_DENIED, change.name);
        // Compared after each change rather than once at the end, so that a stray write is
        // reported under the name of the operation that made it.
        const std::string changes = changesBetween(before, snapshotOf(folder.path()));
        report.expect(changes.empty(), std::string(change.name) + " changed files: " + changes);
    }
    std::ostringstream read;
    report.expectCategory(categoryOf([&] { channel->GetData(Kelm::URI("ro/keep.txt"), read); }), kNothingThrown,
                          "GetData from the read-only file system");
    report.expect(read.str() == folder.readFile("ro/keep.txt"), "GetData read other bytes than the file holds");
    // The channel is destroyed before its mount goes away. MNT_DETACH takes the mount out of the
    // tree at once, even if something still keeps it busy.
    channel.reset();
    ::umount2(TempFolder::utf8(folder.path("ro")).c_str(), MNT_DETACH);
}

class ReadOnlyFileSystemFaultTest : public FaultTest, public ::testing::WithParamInterface<ReadOnlyMount> {};

TEST_P(ReadOnlyFileSystemFaultTest, RefusesEveryChangeWithPermissionDeniedAndChangesNothing)
{
    // "ro" is only the mount point and stays empty here; "data" is what the bind mount shows
    // through it, and the tmpfs case leaves it unused.
    folder.makeDirectory("ro");
    folder.writeFile("outside.txt", "outside the read-only file system");
    folder.makeDirectory("data");
    folder.writeFile("data/keep.txt", "kept under the read-only bind mount");
    folder.makeDirectory("data/empty");
    const FolderSnapshot before = snapshotOf(folder.path());

    const ReadOnlyMount kind = GetParam();
    OSTREL_EXPECT_CHILD_PASSED(
        runInChild([&](ChildReport& report) { changesOnAReadOnlyFileSystem(kind, folder, report); }));
    // The child's mounts are not visible here, so this looks at the folders beneath them: a write
    // that slipped through the bind mount would show up in "data", one that missed the tmpfs in
    // "ro".
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "");
}

INSTANTIATE_TEST_SUITE_P(ReadOnlyMounts, ReadOnlyFileSystemFaultTest,
                         ::testing::Values(ReadOnlyMount::RemountedTmpfs, ReadOnlyMount::BindMount),
                         [](const ::testing::TestParamInfo<ReadOnlyMount>& info) {
                             // Test names must be unique within the suite, so a third kind of
                             // mount needs its own branch here.
                             return std::string(info.param == ReadOnlyMount::RemountedTmpfs ? "RemountedTmpfs"
                                                                                            : "BindMount");
                         });

} // namespace
} // namespace OstrelTest
