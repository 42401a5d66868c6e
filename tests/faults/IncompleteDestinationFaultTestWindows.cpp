// A transfer that fails partway deletes its destination; when the file system will not let
// it, the failure says which file was left incomplete, and the file is not taken for a
// finished one. The folder is made unwritable at the moment the host's stream fails, which
// only an unprivileged user feels: each case runs in a child process that became "nobody".
// On Windows each case is skipped, saying why.

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

TEST(IncompleteDestinationFaultTest, AFailedPutDataDestination)
{
    GTEST_SKIP() << "a folder that refuses deletion needs a second, unprivileged account, which this test run "
                    "cannot use (under Wine every file belongs to the one host user, and Windows lets the owner "
                    "delete in a read-only folder)";
}

} // namespace
} // namespace OstrelTest
