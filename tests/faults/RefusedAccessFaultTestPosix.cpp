// Access refused to an unprivileged user: PERMISSION_DENIED, and nothing lost on the way,
// above all no destination created or truncated before the refusal and no byte of what may
// not be read. Root is refused nothing, so each case runs in a child that has become
// "nobody", who owns nothing in the folder.

#include "FaultFixture.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// One refused operation with the objects it needs. `prepare` runs in the test process, which owns
// the folder; `operation` runs in the child, on a channel already connected to that folder, and
// has to throw PERMISSION_DENIED.
struct RefusedAccessCase {
    // Also the name of the generated test, so it must be unique and hold only letters, digits and
    // underscores.
    const char* behaviour;
    // Mode of the test folder itself; the case's own objects come from `prepare`.
    mode_t folderMode;
    // Runs after `folderMode` is set and before the snapshot, so nothing it creates counts as a
    // change.
    std::function<void(TempFolder&)> prepare;
    // `received` takes whatever the channel hands the host.
    std::function<void(NetChannel&, std::ostream& received)> operation;
};

// The assertion returns from this helper alone, not from the `prepare` that called it; the test
// has to look at HasFatalFailure() afterwards. An explicit chmod gives the exact mode, whatever
// the umask of the run.
void setMode(const TempFolder& folder, const std::string& relative, mode_t mode)
{
    ASSERT_EQ(::chmod(folder.path(relative).c_str(), mode), 0) << relative;
}

// Objects that refuse while the folder and "target.txt" are open to everyone: only the
// object named refuses.
void prepareRefusingObjects(TempFolder& f)
{
    f.writeFile("secret.txt", "only root may read this");
    f.writeFile("target.txt", "keep me");
    f.makeDirectory("locked");
    f.writeFile("locked/keep.txt", "keep me too");
    f.makeDirectory("locked/sub");
    // Writable for the child, so a copy that opened its destination before the unreadable source
    // would truncate "keep me" and be found out.
    setMode(f, "target.txt", 0666);
    setMode(f, "secret.txt", 0600);
    // Set after the entries are in place: 0555 takes write permission from the owner as well, and
    // an owner other than root could add nothing more.
    setMode(f, "locked", 0555);
}

const RefusedAccessCase kRefusedAccessCases[] = {
    {"ListingADirectoryItMayNotRead", 0755,
     [](TempFolder& f) {
         f.makeDirectory("secret");
         f.writeFile("secret/inside.txt", "x");
         // 0300 has no read bit for anyone, and no bit at all for the child, which is neither
         // owner nor group.
         setMode(f, "secret", 0300);
     },
     [](NetChannel& ch, std::ostream&) {
         DirListing entries;
         ch.GetDirListing(Kelm::URI("secret"), entries, 1);
     }},
    {"ListingADirectoryItMayReadButNotSearch", 0755,
     [](TempFolder& f) {
         f.makeDirectory("listonly");
         f.writeFile("listonly/inside.txt", "x");
         // The last digit applies to the child: 4 is read without search, so it can read the names
         // in the directory but not reach the entries behind them.
         setMode(f, "listonly", 0744);
     },
     [](NetChannel& ch, std::ostream&) {
         DirListing entries;
         // Detail 1 needs the status of each entry, which takes search permission on the
         // directory. RefusedAccessNamesTest lists a directory of the same mode with details 0 and
         // 2, and there it succeeds.
         ch.GetDirListing(Kelm::URI("listonly"), entries, 1);
     }},
    {"ExistenceBehindADirectoryItMayNotSearch", 0755,
     [](TempFolder& f) {
         f.makeDirectory("closed");
         f.writeFile("closed/inside.txt", "x");
         setMode(f, "closed", 0600);
     },
     [](NetChannel& ch, std::ostream&) {
         bool exists = false;
         // The answer has to be an exception. Setting `exists` to false would claim knowledge the
         // child cannot have, and would fail the case as nothing thrown.
         ch.FileNameExists(Kelm::URI("closed/inside.txt"), exists);
     }},
    {"ReadingAFileItMayNotRead", 0755,
     [](TempFolder& f) {
         f.writeFile("unreadable.txt", "x");
         // Write-only for the owner and closed to everyone else, so opening it for reading is what
         // fails.
         setMode(f, "unreadable.txt", 0200);
     },
     [](NetChannel& ch, std::ostream& received) { ch.GetData(Kelm::URI("unreadable.txt"), received); }},
    {"WritingAFileItMayNotWrite", 0755,
     [](TempFolder& f) {
         f.writeFile("unwritable.txt", "keep me");
         // The folder is 0755 in this case, so the child can neither write the file in place nor
         // put a new one beside it to replace it.
         setMode(f, "unwritable.txt", 0444);
     },
     [](NetChannel& ch, std::ostream&) {
         std::istringstream in("new content");
         ch.PutData(in, Kelm::URI("unwritable.txt"), false);
     }},
    {"CopyingOntoAFileItMayNotWrite", 0755,
     [](TempFolder& f) {
         f.writeFile("source.txt", "new content");
         f.writeFile("unwritable.txt", "keep me");
         setMode(f, "unwritable.txt", 0444);
     },
     [](NetChannel& ch, std::ostream&) { ch.RemoteCopy(Kelm::URI("source.txt"), Kelm::URI("unwritable.txt")); }},
    {"RemovingAFileFromADirectoryItMayNotWrite", 0755,
     [](TempFolder& f) {
         f.makeDirectory("fixed");
         f.writeFile("fixed/inside.txt", "keep me");
         // Removing a file needs write permission on its directory; the mode of the file itself
         // does not decide it.
         setMode(f, "fixed", 0555);
     },
     [](NetChannel& ch, std::ostream&) { ch.RemoveFile(Kelm::URI("fixed/inside.txt")); }},
    {"GetDataOfAFileItMayNotRead", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream& received) { ch.GetData(Kelm::URI("secret.txt"), received); }},
    {"RemoteCopyFromAFileItMayNotReadKeepsTheDestination", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.RemoteCopy(Kelm::URI("secret.txt"), Kelm::URI("target.txt")); }},
    {"RemoteCopyFromAFileItMayNotReadCreatesNoDestination", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.RemoteCopy(Kelm::URI("secret.txt"), Kelm::URI("new-copy.txt")); }},
    {"PutDataIntoADirectoryItMayNotWrite", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) {
         std::istringstream in("new");
         // "locked/new.txt" does not exist yet, so a refusal that came too late would leave a new
         // entry for the comparison to find.
         ch.PutData(in, Kelm::URI("locked/new.txt"), false);
     }},
    {"MkDirInADirectoryItMayNotWrite", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.MkDir(Kelm::URI("locked/made")); }},
    {"RenameOutOfADirectoryItMayNotWrite", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.Rename(Kelm::URI("locked/keep.txt"), Kelm::URI("moved.txt")); }},
    {"RemoveDirInADirectoryItMayNotWrite", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.RemoveDir(Kelm::URI("locked/sub")); }},
    {"RemoveFileInADirectoryItMayNotWrite", 0777, prepareRefusingObjects,
     [](NetChannel& ch, std::ostream&) { ch.RemoveFile(Kelm::URI("locked/keep.txt")); }},
};

// Failures name the case, not its bytes.
void PrintTo(const RefusedAccessCase& c, std::ostream* out)
{
    *out << c.behaviour;
}

// No channel in this process: the child makes the one it uses, and forks no worker thread.
class RefusedAccessFaultTest : public ::testing::TestWithParam<RefusedAccessCase> {
protected:
    // GoogleTest builds a new fixture for each case, so the modes one case sets never reach the
    // next.
    TempFolder folder;
};

// The folder is prepared and recorded here, the operation is tried in the child, and the folder is
// compared here again, where the rights to read it were not given up.
TEST_P(RefusedAccessFaultTest, IsPermissionDeniedAndLosesNothing)
{
    if (const char* reason = whyNoChildProcesses())
        GTEST_SKIP() << reason;
    const RefusedAccessCase& c = GetParam();
    // 0755 lets the child enter and list the folder but create nothing in it; 0777 lets it create
    // there too, so that a refusal can come only from the object named.
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
    c.prepare(folder);
    // A chmod that failed in `prepare` has ended only setMode. Going on would try the operation
    // against modes that refuse nothing.
    if (HasFatalFailure())
        return;
    const FolderSnapshot before = snapshotOf(folder.path());

    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& report) {
        std::unique_ptr<NetChannel> channel(createNetChannel());
        // Connecting is checked apart from the operation, so that a folder the child cannot reach
        // is not taken for the refusal under test.
        const int connected = categoryOf([&] { channel->OpenConnection(folder.uri()); });
        if (connected != kNothingThrown)
            return report.fail("the unprivileged user cannot reach the test folder: "
                               + ChildReport::categoryText(connected));
        std::ostringstream received;
        report.expectCategory(categoryOf([&] { c.operation(*channel, received); }), PERMISSION_DENIED, c.behaviour);
        // The two cases that read a file write to this stream. The check asks for no bytes at all,
        // even when the category is right.
        report.expect(received.str().empty(),
                      "the refused read still delivered " + std::to_string(received.str().size()) + " bytes");
    }));

    // Finds a destination that was truncated or created, and an entry that was moved or removed,
    // although the operation reported a refusal.
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "");
}

INSTANTIATE_TEST_SUITE_P(AsNobody, RefusedAccessFaultTest, ::testing::ValuesIn(kRefusedAccessCases),
                         [](const ::testing::TestParamInfo<RefusedAccessCase>& info) {
                             return std::string(info.param.behaviour);
                         });

// What the refusal above does not reach: a listing of names alone reads no entry's status,
// so a directory whose names may be read lists them all.
TEST(RefusedAccessNamesTest, ANamesOnlyListingOfADirectoryItMayReadButNotSearchListsEveryName)
{
    if (const char* reason = whyNoChildProcesses())
        GTEST_SKIP() << reason;
    TempFolder folder;
    // The child has to pass through this folder to reach "listonly", which needs the search bit
    // for others.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    folder.makeDirectory("listonly");
    folder.writeFile("listonly/inside.txt", "x");
    folder.makeDirectory("listonly/sub");
    // Same mode as in the refused listing: the child may read the names but not reach the entries.
    setMode(folder, "listonly", 0744);

    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& report) {
        std::unique_ptr<NetChannel> channel(createNetChannel());
        const int connected = categoryOf([&] { channel->OpenConnection(folder.uri()); });
        if (connected != kNothingThrown)
            return report.fail("the unprivileged user cannot reach the test folder: "
                               + ChildReport::categoryText(connected));
        // Both values ask for names alone, so neither may fail for want of search permission.
        for (const std::int32_t detail : {0, 2}) {
            DirListing entries;
            report.expectCategory(categoryOf([&] { channel->GetDirListing(Kelm::URI("listonly"), entries, detail); }),
                                  kNothingThrown, "a names-only listing");
            std::set<std::string> names;
            for (const DirEntry& entry : entries)
                names.insert(entry.name.ToString(false));
            // Compared as a set, because a directory gives its names in no fixed order. The
            // subdirectory has to be there as well as the file.
            report.expect(names == std::set<std::string>{"inside.txt", "sub"},
                          "the listing held " + std::to_string(entries.size()) + " entries, not the folder's two");
        }
    }));
}

} // namespace
} // namespace OstrelTest
