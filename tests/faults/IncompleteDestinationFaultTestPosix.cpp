// A transfer that fails partway deletes its destination; when the file system will not let
// it, the failure says which file was left incomplete, and the file is not taken for a
// finished one. The folder is made unwritable at the moment the host's stream fails, which
// only an unprivileged user feels: each case runs in a child process that became "nobody".

#include "FaultFixture.h"
#include "support/FaultyStreams.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <istream>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

constexpr std::size_t kBlock = 4096;
constexpr const char* kLeftIncomplete = " The incomplete destination could not be deleted: ";


struct IncompleteCase {
    const char* name;
    bool lockFolderAtFailure;
};

const IncompleteCase kIncompleteCases[] = {
    {"IsDeletedWhereTheFolderAllowsIt", false},
    {"IsNamedInTheFailureWhereTheFolderRefusesDeletion", true},
};

class IncompleteDestinationFaultTest : public FaultTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteDestinationFaultTest, AFailedPutDataDestination)
{
    const IncompleteCase& c = GetParam();
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& child) {
        // Made by nobody, so that nobody may lock it.
        const std::string drop = TempFolder::utf8(folder.path("drop"));
        child.expect(::mkdir(drop.c_str(), 0755) == 0, "cannot make the folder");
        std::unique_ptr<NetChannel> channel(createNetChannel());
        channel->OpenConnection(folder.uri());

        FailsAfterBlocks input(seededBytes(3 * kBlock), 2, [&] {
            if (c.lockFolderAtFailure)
                ::chmod(drop.c_str(), 0555);
        });
        std::istream source(&input);
        OstrelException failure(UNKNOWN_ERROR);
        try {
            channel->PutData(source, Kelm::URI("drop/put.bin"), false);
        } catch (const OstrelException& error) {
            failure = error;
        }
        ::chmod(drop.c_str(), 0755);

        child.expectCategory(failure.category, STREAM_ERROR, "the failed PutData");
        const std::string named = std::string(kLeftIncomplete) + completed("drop/put.bin");
        const bool remains = folder.exists("drop/put.bin");
        child.expect(remains == c.lockFolderAtFailure, remains ? "the destination remains" : "the destination is gone");
        const bool saysSo = failure.message.find(named) != std::string::npos;
        child.expect(saysSo == remains, "the message \"" + failure.message + "\" does not match what remains");
        if (remains)
            child.expect(folder.readFile("drop/put.bin").size() == 2 * kBlock, "the remaining file is not the part written");
    }));
}

INSTANTIATE_TEST_SUITE_P(AsNobody, IncompleteDestinationFaultTest, ::testing::ValuesIn(kIncompleteCases),
                         [](const ::testing::TestParamInfo<IncompleteCase>& info) { return info.param.name; });

} // namespace
} // namespace OstrelTest
