// Without fork a case cannot run apart: runInChild skips it with its reason, and
// runAsUnprivilegedUser runs it right here (this process holds no privilege it could give
// up), reporting what it found.

#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

TEST(UnprivilegedChildTest, WithoutForkACaseApartIsSkippedWithItsReason)
{
    bool ran = false;
    const ChildReport report = runInChild([&](ChildReport&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(report.skipped());
    EXPECT_NE(report.skipReason(), "");
}

TEST(UnprivilegedChildTest, TheUnprivilegedCaseRunsInThisProcess)
{
    bool ran = false;
    const ChildReport report = runAsUnprivilegedUser([&](ChildReport& child) {
        ran = true;
        child.fail("reported");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(report.faults(), "reported\n");
}

} // namespace
} // namespace OstrelTest
