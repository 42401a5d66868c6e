// Access that the system refuses. Tests run as root, whom POSIX refuses nothing, so the
// calls run in a forked child that has dropped to the unprivileged user `nobody`.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"
#include "support/UnprivilegedChild.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace OstrelTest {
namespace {

// Sent back by the child in place of the results when it could not change user, so it must differ
// from every code a case can return.
constexpr DWORD kCouldNotDrop = 0xFFFFFFFE;

// The call takes the path builder as an argument because the table is built before any test has
// its temporary folder; the paths are made only when the case runs.
struct RefusalCase {
    const char* name;
    std::function<DWORD(const PathOf&)> call;
};

// Every case is refused with ERROR_ACCESS_DENIED.
const RefusalCase kRefusalCases[] = {
    {"OpenUnreadableFile", [](const PathOf& p) { return openOutcome(p("secret.txt"), GENERIC_READ, OPEN_EXISTING); }},
    {"OpenOthersFileForWriting",
     [](const PathOf& p) { return openOutcome(p("file.txt"), GENERIC_WRITE, OPEN_EXISTING); }},
    {"CreateInOthersDirectory", [](const PathOf& p) { return openOutcome(p("dir/new.txt"), GENERIC_WRITE, CREATE_NEW); }},
    {"AttributesBelowClosedDirectory", [](const PathOf& p) { return attributesOutcome(p("closed/inner.txt")); }},
    {"SearchClosedDirectory", [](const PathOf& p) { return searchOutcome(p("closed/*")); }},
    {"DeleteFromOthersDirectory", [](const PathOf& p) { return outcome(DeleteFileW(p("file.txt").c_str())); }},
    {"MoveOutOfOthersDirectory",
     [](const PathOf& p) { return outcome(MoveFileW(p("file.txt").c_str(), p("dir/moved.txt").c_str())); }},
    {"CreateDirectoryInOthersDirectory",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("dir/sub").c_str(), nullptr)); }},
    {"RemoveDirectoryFromOthersDirectory", [](const PathOf& p) { return outcome(RemoveDirectoryW(p("dir").c_str())); }},
    {"ChangeAttributesOfOthersFile",
     [](const PathOf& p) { return outcome(SetFileAttributesW(p("file.txt").c_str(), FILE_ATTRIBUTE_READONLY)); }},
};

class RefusedAccessTest : public Win32LayerTest {
protected:
    void SetUp() override
    {
        Win32LayerTest::SetUp();
        temp.writeFile("secret.txt", "secret");
        // Modes are set explicitly so that the result does not hang on the umask: 0600 and 0700
        // shut out everyone but the owner, 0755 lets others read and enter but not change.
        ASSERT_EQ(::chmod(native("secret.txt").c_str(), 0600), 0);
        temp.makeDirectory("closed");
        temp.writeFile("closed/inner.txt", "inner");
        ASSERT_EQ(::chmod(native("closed").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(native("dir").c_str(), 0755), 0);
        // The user must be able to pass through the temporary folder itself, or every case would
        // be refused there and not by the object it names.
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    }

    // The code of every case, as the unprivileged child saw it; empty when no child could drop.
    std::vector<DWORD> codesAsNobody(uid_t user, gid_t group)
    {
        const PathOf pathOf = [this](const std::string& relative) { return path(relative); };
        const std::string report = runInChild([&] {
            std::vector<DWORD> codes;
            // The uid is checked too, since a switch to uid 0 would succeed and leave a process
            // that is refused nothing.
            if (!becomeUser(user, group) || ::getuid() == 0) {
                codes.push_back(kCouldNotDrop);
            } else {
                // One child runs all the cases in table order on the same files, so a call that
                // wrongly succeeds can change the code of a later one: once file.txt is deleted,
                // moving it no longer meets a refusal.
                for (const RefusalCase& refusal : kRefusalCases)
                    codes.push_back(refusal.call(pathOf));
            }
            // The codes travel as raw bytes, ten cases making 40 with a 4-byte DWORD; the explicit
            // length keeps the zero bytes inside them.
            return std::string(reinterpret_cast<const char*>(codes.data()), codes.size() * sizeof(DWORD));
        });
        std::vector<DWORD> codes(report.size() / sizeof(DWORD));
        // Copied rather than cast, as the string's buffer need not be aligned for DWORD.
        std::memcpy(codes.data(), report.data(), codes.size() * sizeof(DWORD));
        return codes;
    }
};

TEST_F(RefusedAccessTest, AccessTheSystemRefusesIsAccessDenied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "refusals are tested as root dropping to nobody; this process is not root";
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "there is no user nobody to drop to";
    const std::vector<DWORD> codes = codesAsNobody(nobody->pw_uid, nobody->pw_gid);
    if (codes.size() == 1 && codes[0] == kCouldNotDrop)
        GTEST_SKIP() << "the child process could not drop to nobody";
    // Fatal, because the loop uses the same index for both lists and a child that ended early
    // would leave too few codes, or none, for which the loop would check nothing.
    ASSERT_EQ(codes.size(), std::size(kRefusalCases));
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], static_cast<DWORD>(ERROR_ACCESS_DENIED)) << kRefusalCases[i].name;
    // Read by the parent, still root, to show that the refused open, delete and move left the file
    // in place.
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
}

} // namespace
} // namespace OstrelTest
