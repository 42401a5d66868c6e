// Transfers onto a read-only file are refused and leave it exactly as it was: its content
// and its read-only mark. The folder itself is writable, so the refusal is the file's.

#include "ChildReport.h"
#include "FaultFixture.h"
#include "ReadOnlyEnforcement.h"
#include "support/ReadOnly.h"

#include <gtest/gtest.h>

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

std::string overwritesOfAReadOnlyFile(const TempFolder& folder)
{
    ChildReport report;
    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());
    for (const Overwrite& overwrite : kOverwrites)
        report.expectCategory(categoryOf([&] { overwrite.run(*channel); }), overwrite.category, overwrite.name);
    // The same transfer beside it works: the refusal was the file's, not the folder's.
    std::istringstream in("fresh");
    report.expectCategory(categoryOf([&] { channel->PutData(in, Kelm::URI("fresh.txt"), false); }), -1,
                          "PutData of a new file beside it");
    return report.text();
}

using ReadOnlyFileFaultTest = FaultTest;

TEST_F(ReadOnlyFileFaultTest, OverwritesAreRefusedAndTheFileStaysAsItWas)
{
    folder.writeFile("readonly.txt", "must stay");
    folder.writeFile("source.txt", "would replace it");
    setReadOnly(folder.path("readonly.txt"), true);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const FolderSnapshot before = snapshotOf(folder.path());

    const std::string report =
        runWhereReadOnlyIsEnforced(folder.path("readonly.txt"), [&] { return overwritesOfAReadOnlyFile(folder); });

    OSTREL_EXPECT_CLEAN_REPORT(report);
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path()), "fresh.txt"), "");
    EXPECT_TRUE(isReadOnly(folder.path("readonly.txt"))) << "the file lost its read-only mark";
}

} // namespace
} // namespace OstrelTest
