// A case run in a child process, as the fault tests run theirs: what the child found reaches
// the test whole, and a child that throws, fails an assertion, dies or hangs fails instead of
// passing; a child that drops to "nobody" is refused what root keeps to itself.

#include "support/TempFolder.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace OstrelTest {
namespace {

TEST(UnprivilegedChildTest, WhatTheChildFoundReachesTheTest)
{
    const ChildReport report = runInChild([](ChildReport& child) {
        child.expect(true, "never shown");
        child.fail("first fault");
        child.expectCategory(kNothingThrown, KelmOstrel::PERMISSION_DENIED, "second fault");
    });
    EXPECT_FALSE(report.skipped());
    EXPECT_EQ(report.faults(), "first fault\nsecond fault: nothing thrown instead of PERMISSION_DENIED\n");
}

TEST(UnprivilegedChildTest, TheChildsSkipReachesTheTestWithItsReason)
{
    const ChildReport report = runInChild([](ChildReport& child) { child.skip("no small file system here"); });
    EXPECT_TRUE(report.skipped());
    EXPECT_EQ(report.skipReason(), "no small file system here");
    EXPECT_EQ(report.faults(), "");
}

TEST(UnprivilegedChildTest, AChildThatPassesReportsNothing)
{
    const ChildReport report = runInChild([](ChildReport& child) { child.expect(true, "never shown"); });
    EXPECT_FALSE(report.skipped());
    EXPECT_EQ(report.faults(), "");
}

struct ChildEnd {
    const char* name;
    std::function<void()> end;
    const char* faultSays;
};

void PrintTo(const ChildEnd& c, std::ostream* out)
{
    *out << c.name;
}

class ChildEndTest : public ::testing::TestWithParam<ChildEnd> {};

// However the child goes wrong, the test hears of it as a fault, never as a pass or a skip.
TEST_P(ChildEndTest, IsAFault)
{
    const ChildEnd& c = GetParam();
    const ChildReport report = runInChild([&](ChildReport& child) {
        child.skip("a skip that must not stand");
        c.end();
    }, std::chrono::milliseconds(300));
    EXPECT_NE(report.faults().find(c.faultSays), std::string::npos) << report.faults();
}

INSTANTIATE_TEST_SUITE_P(
    Children, ChildEndTest,
    ::testing::Values(ChildEnd{"Throws", [] { throw std::runtime_error("lost"); }, "the case threw: lost"},
                      ChildEnd{"FailsAnAssertion",
                               [] { ADD_FAILURE() << "an assertion in the child, to reach the test as a fault"; },
                               "an assertion failed in the child"},
                      ChildEnd{"IsKilled", [] { ::raise(SIGKILL); }, "killed by signal 9"},
                      ChildEnd{"ExitsBeforeReporting", [] { ::_exit(0); }, "the child wrote no report"},
                      ChildEnd{"ExitsWithAFailure", [] { ::_exit(3); }, "the child ended with status"},
                      ChildEnd{"Hangs",
                               [] {
                                   for (;;)
                                       ::pause();
                               },
                               "ran past its timeout of 300 ms and was killed"},
                      // Its report's end of the pipe closed, only the process itself is left to watch.
                      ChildEnd{"HangsAfterClosingItsReport",
                               [] {
                                   for (int descriptor = 3; descriptor < 1024; ++descriptor)
                                       ::close(descriptor);
                                   for (;;)
                                       ::pause();
                               },
                               "ran past its timeout of 300 ms and was killed"}),
    [](const ::testing::TestParamInfo<ChildEnd>& info) { return std::string(info.param.name); });

TEST(UnprivilegedChildTest, TheUnprivilegedUserIsRefusedWhatRootKeepsToItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root drops to nobody; this process is not root";
    TempFolder folder;
    folder.writeFile("root-only.txt", "secret");
    ASSERT_EQ(::chmod(folder.path("root-only.txt").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);

    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& child) {
        child.expect(::geteuid() != 0 && ::getuid() != 0, "the child is still root");
        child.expect(!std::ifstream(folder.path("root-only.txt")), "the child may read root's own file");
    }));
}

} // namespace
} // namespace OstrelTest
