// The report of a case run apart from the test, on either system: a fault is never hidden
// by a skip, and a case that throws is a fault. How a child's report reaches the test is in
// UnprivilegedChildTestPosix.cpp and UnprivilegedChildTestWindows.cpp.

#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {
namespace {

TEST(ChildReportTest, AFaultIsNotHiddenByASkip)
{
    ChildReport report;
    report.fail("the file changed");
    report.skip("the machine cannot arrange it");
    EXPECT_EQ(report.faults(), "the file changed\n");
    EXPECT_TRUE(report.skipped());
}

TEST(ChildReportTest, ASkipReasonIsOneLine)
{
    ChildReport report;
    report.skip("no mount namespace\nfor this process");
    EXPECT_EQ(report.skipReason(), "no mount namespace for this process");
    EXPECT_EQ(report.faults(), "");
}

TEST(ChildReportTest, AThrowingCaseIsAFault)
{
    const ChildReport report = ChildReport::of([](ChildReport&) { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(report.faults(), "the case threw: disk on fire\n");
}

} // namespace
} // namespace OstrelTest
