// Access refused to an unprivileged user: PERMISSION_DENIED, and nothing lost on the way,
// above all no destination created or truncated before the refusal. Root is refused
// nothing, so each case runs in a child process that has become "nobody".

#include "FaultFixture.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include "ChildReport.h"
#include "support/UnprivilegedChild.h"

#include <sys/stat.h>

#include <functional>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// One refused operation. `run` is called in the child, against a folder the test process has laid
// out, and has to throw PERMISSION_DENIED.
struct RefusedAccessCase {
    const char* behaviour;
    // `received` takes the bytes a refused read handed over before it threw; a case that reads
    // nothing leaves it empty.
    std::function<void(NetChannel&, std::string& received)> run;
};

const RefusedAccessCase kRefusedAccessCases[] = {
    {"GetDataOfAFileItMayNotRead",
     [](NetChannel& ch, std::string& received) {
         std::ostringstream out;
         try {
             // The refusal must leave this lambda as an exception for `categoryOf` to see, so the
             // handler only saves what reached the stream and throws on.
             ch.GetData(Kelm::URI("secret.txt"), out);
         } catch (...) {
             received = out.str();
             throw;
         }
     }},
    {"RemoteCopyFromAFileItMayNotReadKeepsTheDestination",
     [](NetChannel& ch, std::string&) { ch.RemoteCopy(Kelm::URI("secret.txt"), Kelm::URI("target.txt")); }},
    {"RemoteCopyFromAFileItMayNotReadCreatesNoDestination",
     [](NetChannel& ch, std::string&) { ch.RemoteCopy(Kelm::URI("secret.txt"), Kelm::URI("new-copy.txt")); }},
    {"PutDataIntoADirectoryItMayNotWrite",
     [](NetChannel& ch, std::string&) {
         std::istringstream in("new");
         ch.PutData(in, Kelm::URI("locked/new.txt"), false);
     }},
    {"MkDirInADirectoryItMayNotWrite", [](NetChannel& ch, std::string&) { ch.MkDir(Kelm::URI("locked/made")); }},
    {"RenameOutOfADirectoryItMayNotWrite",
     [](NetChannel& ch, std::string&) { ch.Rename(Kelm::URI("locked/keep.txt"), Kelm::URI("moved.txt")); }},
    {"RemoveDirInADirectoryItMayNotWrite", [](NetChannel& ch, std::string&) { ch.RemoveDir(Kelm::URI("locked/sub")); }},
    {"RemoveFileInADirectoryItMayNotWrite",
     [](NetChannel& ch, std::string&) { ch.RemoveFile(Kelm::URI("locked/keep.txt")); }},
};

// Failures name the case, not its bytes.
void PrintTo(const RefusedAccessCase& c, std::ostream* out)
{
    *out << c.behaviour;
}

class RefusedAccessFaultTest : public FaultTest, public ::testing::WithParamInterface<RefusedAccessCase> {};

// The test process lays out the folder and records it, the child tries the operation as "nobody",
// and the test process compares the folder afterwards. The comparison stays out of the child,
// which may not read "secret.txt".
TEST_P(RefusedAccessFaultTest, IsPermissionDeniedAndLosesNothing)
{
    folder.writeFile("secret.txt", "only root may read this");
    folder.writeFile("target.txt", "keep me");
    folder.makeDirectory("locked");
    folder.writeFile("locked/keep.txt", "keep me too");
    folder.makeDirectory("locked/sub");
    // Everyone may write the folder and the target: only the object named refuses.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    // Because the target is writable, a copy that opened its destination before its source would
    // truncate it, and the comparison at the end would show that.
    ASSERT_EQ(::chmod(folder.path("target.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.path("secret.txt").c_str(), 0600), 0);
    // 0555 lets the child list and enter "locked" but not add, rename or remove entries. Removing
    // "locked/sub" needs write permission on "locked", not on "sub". The mode comes last, as an
    // owner other than root could add nothing after it.
    ASSERT_EQ(::chmod(folder.path("locked").c_str(), 0555), 0);
    // Taken after the modes are set, so the preparation does not count as a change.
    const FolderSnapshot before = snapshotOf(folder.path());

    const RefusedAccessCase& c = GetParam();
    const std::string report = runInChild([&] {
        // The switch comes before the channel exists, so that connecting and the operation both
        // happen with the reduced rights.
        if (!becomeNobody())
            return skipReport("this process cannot become an unprivileged user");
        ChildReport child;
        std::unique_ptr<NetChannel> channel(createNetChannel());
        channel->OpenConnection(folder.uri());
        std::string received;
        // An operation that is allowed fails here too, since no exception is not
        // PERMISSION_DENIED.
        child.expectCategory(categoryOf([&] { c.run(*channel, received); }), PERMISSION_DENIED, c.behaviour);
        child.expect(received.empty(), "the refused read still delivered " + std::to_string(received.size()) + " bytes");
        return child.text();
    });

    OSTREL_EXPECT_CLEAN_REPORT(report);
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "");
}

INSTANTIATE_TEST_SUITE_P(AsNobody, RefusedAccessFaultTest, ::testing::ValuesIn(kRefusedAccessCases),
                         [](const ::testing::TestParamInfo<RefusedAccessCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, and each name once, so `behaviour` has to keep to
                             // that.
                             return std::string(info.param.behaviour);
                         });

} // namespace
} // namespace OstrelTest

#else

namespace OstrelTest {
namespace {

TEST(RefusedAccessFaultTest, IsPermissionDeniedAndLosesNothing)
{
    GTEST_SKIP() << "a refused access needs a second, unprivileged account, which this test run cannot use "
                    "(under Wine every file belongs to the one host user)";
}

} // namespace
} // namespace OstrelTest

#endif
