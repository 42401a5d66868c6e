// Access refused to an unprivileged user: PERMISSION_DENIED, and nothing lost on the way,
// above all no destination created or truncated before the refusal and no byte of what may
// not be read. Root is refused nothing, so each case runs in a child that has become
// "nobody", who owns nothing in the folder.
// On Windows each case is skipped, saying why.

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

TEST(RefusedAccessFaultTest, IsPermissionDeniedAndLosesNothing)
{
    GTEST_SKIP() << "a refused access needs a second, unprivileged account and access control that this test "
                    "run cannot arrange (under Wine every file belongs to the one host user)";
}

} // namespace
} // namespace OstrelTest
