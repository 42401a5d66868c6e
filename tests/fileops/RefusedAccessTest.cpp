// Refusals of access as an unprivileged user: the test process itself may run as root,
// whom the file system refuses nothing, so each case runs in a child that gives that up.

#include "FileOpsFixture.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include "support/UnprivilegedChild.h"

#include <sys/stat.h>

#include <functional>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// Exit codes of the child beyond the categories (0 to 24).
constexpr int kSucceeded = 100;
// These codes share the child's exit status with the categories, so they have to stay above 24 and
// within the 255 an exit status can hold.
constexpr int kOtherException = 101;
constexpr int kCannotConnect = 102;
constexpr int kCannotDropPrivileges = 103;

// One refused operation. `prepare` and `checkUnchanged` run in the test process, `operation` in
// the child between them, on a connected channel.
struct RefusalCase {
    const char* description;
    std::function<void(TempFolder&)> prepare;
    std::function<void(NetChannel&)> operation;
    // Null when the case has no content to compare; the test then checks the category alone.
    std::function<void(TempFolder&)> checkUnchanged;
};

// Sets the mode exactly, whatever the umask of the run. The assertion is why this returns void,
// and it ends only this helper.
void setMode(const std::filesystem::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.description;
}

class RefusedAccessTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    TempFolder folder;
};

// Runs in the child and puts the whole outcome into one number, because the exit status is all
// that comes back; a GoogleTest assertion recorded here would be lost with the child.
int refusalCategoryInChild(const TempFolder& folder, const std::function<void(NetChannel&)>& operation)
{
    // Comes before the channel is made, so that everything the channel does happens without root's
    // rights.
    if (!becomeNobody())
        return kCannotDropPrivileges;
    std::unique_ptr<NetChannel> channel(createNetChannel());
    try {
        channel->OpenConnection(folder.uri());
    } catch (...) {
        // Has its own code, so that a PERMISSION_DENIED from connecting cannot pass for the
        // refusal the case is about.
        return kCannotConnect;
    }
    try {
        operation(*channel);
    } catch (const OstrelException& error) {
        // The category itself becomes the exit status, so the parent can compare it with
        // PERMISSION_DENIED directly.
        return error.category;
    } catch (...) {
        return kOtherException;
    }
    return kSucceeded;
}

TEST_P(RefusedAccessTest, IsPermissionDeniedAndChangesNothing)
{
    if (const char* reason = whyNoChildProcesses())
        GTEST_SKIP() << reason;
    const RefusalCase& c = GetParam();
    // This is 0755: the child may enter and list the folder but change nothing in it, while the
    // owner can still prepare the case.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                                    | std::filesystem::perms::group_exec
                                                    | std::filesystem::perms::others_read
                                                    | std::filesystem::perms::others_exec);
    c.prepare(folder);

    // The child works on its own copy of this process's memory, so nothing the operation stores is
    // visible here; only the files and the returned code are.
    const int outcome = runInChildProcess([&] { return refusalCategoryInChild(folder, c.operation); });

    // The special codes are sorted out before the category is compared, each with its own message.
    // Being unable to change user is a skip, as it says nothing about the channel.
    if (outcome == kCannotDropPrivileges)
        GTEST_SKIP() << "this process cannot switch to an unprivileged user";
    ASSERT_NE(outcome, kCannotConnect) << "the unprivileged user cannot reach the test folder";
    ASSERT_NE(outcome, kSucceeded) << "the operation was allowed";
    // -1 also covers a fork that failed and a child killed for running too long.
    ASSERT_NE(outcome, -1) << "the child died";
    // kOtherException, 101, has no check of its own and fails here, as does 255 from a body that
    // threw.
    EXPECT_EQ(outcome, PERMISSION_DENIED) << errorCategoryName(outcome);
    // Reads the files in the test process, after the child has ended, so a refusal that first
    // damaged the file is noticed.
    if (c.checkUnchanged)
        c.checkUnchanged(folder);
}

INSTANTIATE_TEST_SUITE_P(
    AsAnUnprivilegedUser, RefusedAccessTest,
    ::testing::Values(
        RefusalCase{"ListingADirectoryItMayNotRead",
                    [](TempFolder& f) {
                        f.makeDirectory("secret");
                        f.writeFile("secret/inside.txt", "x");
                        // Search and write for the owner but read for no one, so it is reading the
                        // names that fails.
                        setMode(f.path("secret"), 0300);
                    },
                    [](NetChannel& ch) {
                        DirListing entries;
                        ch.GetDirListing(Kelm::URI("secret"), entries, 1);
                    },
                    nullptr},
        RefusalCase{"ExistenceBehindADirectoryItMayNotSearch",
                    [](TempFolder& f) {
                        f.makeDirectory("closed");
                        f.writeFile("closed/inside.txt", "x");
                        // Without a search bit nothing inside can be looked up, not even to learn
                        // whether it exists.
                        setMode(f.path("closed"), 0600);
                    },
                    [](NetChannel& ch) {
                        bool exists = false;
                        // Has to throw; an answer of false would come back as kSucceeded and fail
                        // the case.
                        ch.FileNameExists(Kelm::URI("closed/inside.txt"), exists);
                    },
                    nullptr},
        RefusalCase{"ReadingAFileItMayNotRead",
                    [](TempFolder& f) {
                        f.writeFile("unreadable.txt", "x");
                        setMode(f.path("unreadable.txt"), 0200);
                    },
                    [](NetChannel& ch) {
                        std::ostringstream out;
                        ch.GetData(Kelm::URI("unreadable.txt"), out);
                    },
                    nullptr},
        RefusalCase{"WritingAFileItMayNotWrite",
                    [](TempFolder& f) {
                        f.writeFile("unwritable.txt", "keep me");
                        // Read-only for everyone. The folder's 0755 also keeps the child from
                        // creating a replacement next to it.
                        setMode(f.path("unwritable.txt"), 0444);
                    },
                    [](NetChannel& ch) {
                        std::istringstream in("new content");
                        ch.PutData(in, Kelm::URI("unwritable.txt"), false);
                    },
                    [](TempFolder& f) { EXPECT_EQ(f.readFile("unwritable.txt"), "keep me"); }},
        RefusalCase{"CopyingOntoAFileItMayNotWrite",
                    [](TempFolder& f) {
                        f.writeFile("source.txt", "new content");
                        f.writeFile("unwritable.txt", "keep me");
                        // Only the destination refuses writing, so "keep me" has to survive a copy
                        // whose source is a different text.
                        setMode(f.path("unwritable.txt"), 0444);
                    },
                    [](NetChannel& ch) { ch.RemoteCopy(Kelm::URI("source.txt"), Kelm::URI("unwritable.txt")); },
                    [](TempFolder& f) { EXPECT_EQ(f.readFile("unwritable.txt"), "keep me"); }},
        RefusalCase{"RemovingAFileFromADirectoryItMayNotWrite",
                    [](TempFolder& f) {
                        f.makeDirectory("fixed");
                        f.writeFile("fixed/inside.txt", "keep me");
                        // Write permission on the directory decides whether an entry can be
                        // removed, so the directory is closed and not the file.
                        setMode(f.path("fixed"), 0555);
                    },
                    [](NetChannel& ch) { ch.RemoveFile(Kelm::URI("fixed/inside.txt")); },
                    [](TempFolder& f) { EXPECT_EQ(f.readFile("fixed/inside.txt"), "keep me"); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.description); });

} // namespace
} // namespace OstrelTest

#else

namespace OstrelTest {
namespace {

TEST(RefusedAccessTest, IsPermissionDeniedAndChangesNothing)
{
    GTEST_SKIP() << "a refused access needs a second, unprivileged account and access control that "
                    "this test run cannot arrange (under Wine every file belongs to the one host user)";
}

} // namespace
} // namespace OstrelTest

#endif
