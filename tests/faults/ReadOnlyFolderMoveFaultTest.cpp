// A read-only folder moved to another parent: POSIX lets no one but a privileged user do
// that without write access to the folder itself (its ".." changes), so such a move is
// refused at first and made with the read-only attribute cleared for it, and the folder
// keeps the attribute however the move ends.

#include "FaultFixture.h"
#include "support/ReadOnly.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// Made by the user who moves them, so that this user may change their attributes.
void makeReadOnlyFolders(const TempFolder& folder, ChildReport& report)
{
    std::filesystem::create_directories(folder.path("locked/inner"));
    std::filesystem::create_directory(folder.path("into"));
    std::filesystem::create_directory(folder.path("closed"));
    setReadOnly(folder.path("locked"), true);
    setReadOnly(folder.path("closed"), true);
    if (!isReadOnly(folder.path("locked")))
        report.skip("this system keeps no read-only attribute on a folder (Wine)");
}

void moveOfAReadOnlyFolder(const TempFolder& folder, ChildReport& report)
{
    makeReadOnlyFolders(folder, report);
    if (report.skipped())
        return;
    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());

    // Into a folder that this user may not write: refused both times, nothing moved.
    report.expectCategory(categoryOf([&] { channel->Rename(Kelm::URI("locked"), Kelm::URI("closed/locked")); }),
                          PERMISSION_DENIED, "Rename into a read-only folder");
    report.expect(folder.exists("locked/inner") && !folder.exists("closed/locked"),
                  "the refused move left the folder where it was");
    report.expect(isReadOnly(folder.path("locked")), "the refused move took the read-only attribute away");

    report.expectCategory(categoryOf([&] { channel->Rename(Kelm::URI("locked"), Kelm::URI("into/locked")); }),
                          kNothingThrown, "Rename into another folder");
    report.expect(folder.exists("into/locked/inner") && !folder.exists("locked"), "the folder was moved whole");
    report.expect(folder.exists("into/locked") && isReadOnly(folder.path("into/locked")),
                  "the moved folder lost its read-only attribute");
}

using ReadOnlyFolderMoveFaultTest = FaultTest;

TEST_F(ReadOnlyFolderMoveFaultTest, AReadOnlyFolderMovesToAnotherParentAndStaysReadOnly)
{
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);

    OSTREL_EXPECT_CHILD_PASSED(
        runAsUnprivilegedUser([&](ChildReport& report) { moveOfAReadOnlyFolder(folder, report); }));
}

} // namespace
} // namespace OstrelTest
