// Access that the system refuses is ERROR_ACCESS_DENIED and changes nothing. Tests run as
// root, whom POSIX refuses nothing, so each call runs in a child that has become `nobody`.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"
#include "support/ReadOnly.h"
#include "support/UnprivilegedChild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace OstrelTest {
namespace {

struct RefusalCase {
    const char* name;
    std::function<DWORD(const PathOf&)> call;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Everything here belongs to root: "secret.txt" and "closed" are root's alone, "file.txt"
// and "dir" may be read by others but not changed.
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

class RefusedAccessTest : public Win32LayerTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        Win32LayerTest::SetUp();
        temp.writeFile("secret.txt", "secret");
        ASSERT_EQ(::chmod(native("secret.txt").c_str(), 0600), 0);
        temp.makeDirectory("closed");
        temp.writeFile("closed/inner.txt", "inner");
        ASSERT_EQ(::chmod(native("closed").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(native("dir").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    }
};

TEST_P(RefusedAccessTest, IsAccessDeniedAndChangesNothing)
{
    // A process that is not root owns the files it made, and may do all of this to them.
    if (::geteuid() != 0)
        GTEST_SKIP() << "refusals are tested as root dropping to nobody; this process is not root";
    const RefusalCase& refusal = GetParam();
    const PathOf pathOf = [this](const std::string& relative) { return path(relative); };

    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& report) {
        const DWORD code = refusal.call(pathOf);
        report.expect(code == ERROR_ACCESS_DENIED,
                      std::string(refusal.name) + ": "
                          + (code == kSucceeded ? std::string("the call succeeded") : "code " + std::to_string(code))
                          + " instead of ERROR_ACCESS_DENIED");
    }));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
    EXPECT_FALSE(isReadOnly(native("file.txt"))) << "file.txt was made read-only";
    EXPECT_TRUE(std::filesystem::is_empty(native("dir"))) << "something was made in dir";
    EXPECT_EQ(temp.readFile("closed/inner.txt"), "inner");
}

INSTANTIATE_TEST_SUITE_P(AsNobody, RefusedAccessTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace OstrelTest
