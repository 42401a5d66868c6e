// Transfers onto a read-only file are refused and leave it exactly as it was: its content
// and its read-only mark. The folder itself is writable, so the refusal is the file's.

#include "FaultFixture.h"
#include "support/ReadOnly.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

struct Overwrite {
    const char* name;
    std::function<void(NetChannel&)> run;
    ErrorCategory category;
};

const Overwrite kOverwrites[] = {
    {"PutData onto the read-only file", [](NetChannel& ch) {
         std::istringstream in("replaced");
         ch.PutData(in, Kelm::URI("readonly.txt"), false);
     }, PERMISSION_DENIED},
    {"PutData exclusive onto the read-only file", [](NetChannel& ch) {
         std::istringstream in("replaced");
         ch.PutData(in, Kelm::URI("readonly.txt"), true);
     }, ALREADY_EXISTS},
    {"RemoteCopy onto the read-only file",
     [](NetChannel& ch) { ch.RemoteCopy(Kelm::URI("source.txt"), Kelm::URI("readonly.txt")); }, PERMISSION_DENIED},
};

void overwritesOfAReadOnlyFile(const TempFolder& folder, ChildReport& report)
{
    // Opened for update, which neither creates nor truncates: the probe changes nothing.
    if (std::fstream(folder.path("readonly.txt"), std::ios::in | std::ios::out | std::ios::binary))
        return report.skip("this system lets this user write a read-only file (root does, and so does Wine "
                           "running as root)");
    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());
    for (const Overwrite& overwrite : kOverwrites)
        report.expectCategory(categoryOf([&] { overwrite.run(*channel); }), overwrite.category, overwrite.name);
    // The same transfer beside it works: the refusal was the file's, not the folder's.
    std::istringstream in("fresh");
    report.expectCategory(categoryOf([&] { channel->PutData(in, Kelm::URI("fresh.txt"), false); }), kNothingThrown,
                          "PutData of a new file beside it");
}

using ReadOnlyFileFaultTest = FaultTest;

TEST_F(ReadOnlyFileFaultTest, OverwritesAreRefusedAndTheFileStaysAsItWas)
{
    folder.writeFile("readonly.txt", "must stay");
    folder.writeFile("source.txt", "would replace it");
    setReadOnly(folder.path("readonly.txt"), true);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const FolderSnapshot before = snapshotOf(folder.path());

    OSTREL_EXPECT_CHILD_PASSED(
        runAsUnprivilegedUser([&](ChildReport& report) { overwritesOfAReadOnlyFile(folder, report); }));
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path()), "fresh.txt"), "");
    EXPECT_TRUE(isReadOnly(folder.path("readonly.txt"))) << "the file lost its read-only mark";
}

} // namespace
} // namespace OstrelTest
