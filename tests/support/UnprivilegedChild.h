#ifndef OSTREL_TESTS_SUPPORT_UNPRIVILEGEDCHILD_H
#define OSTREL_TESTS_SUPPORT_UNPRIVILEGEDCHILD_H

// Cases that must run apart from the test: as a user whom the system refuses access (tests
// run as root, whom POSIX refuses nothing), or with mounts of their own. On POSIX such a
// case runs in a forked child. Every child reports in one form, a ChildReport, which the
// test turns into a pass, a printed skip or its faults; a child that dies or hangs fails.

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>

#include "support/Latch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace OstrelTest {

// What categoryOf gives when the operation threw nothing.
constexpr int kNothingThrown = -1;

// What a case found: nothing when all held; a reason when the machine cannot arrange the
// case; else one line per fault. Faults are never hidden by a skip.
class ChildReport {
public:
    using Body = std::function<void(ChildReport&)>;

    // Runs `body` and gives back what it reported; a body that throws has a fault.
    static ChildReport of(const Body& body)
    {
        ChildReport report;
        try {
            body(report);
        } catch (const std::exception& error) {
            report.fail(std::string("the case threw: ") + error.what());
        } catch (...) {
            report.fail("the case threw something other than a standard exception");
        }
        return report;
    }

    void fail(const std::string& what) { faultLines += what + "\n"; }
    void expect(bool holds, const std::string& what)
    {
        if (!holds)
            fail(what);
    }
    // `category` as categoryOf gives it.
    void expectCategory(int category, int expected, const std::string& what)
    {
        expect(category == expected, what + ": " + categoryText(category) + " instead of " + categoryText(expected));
    }
    // The machine cannot arrange the case; the test skips and prints `why` (one line).
    void skip(const std::string& why)
    {
        reason = why.empty() ? std::string("no reason given") : why;
        for (char& c : reason)
            if (c == '\n')
                c = ' ';
    }

    bool skipped() const { return !reason.empty(); }
    const std::string& skipReason() const { return reason; }
    const std::string& faults() const { return faultLines; }

    static std::string categoryText(int category)
    {
        return category == kNothingThrown ? std::string("nothing thrown")
                                          : std::string(KelmOstrel::errorCategoryName(category));
    }

private:
    std::string reason;
    std::string faultLines;
};

// The category that `operation` throws, or kNothingThrown.
template <typename Operation>
int categoryOf(Operation operation)
{
    try {
        operation();
    } catch (const KelmOstrel::OstrelException& error) {
        return error.category;
    }
    return kNothingThrown;
}

// Why a forked child of this build may not start threads (and so run no channel), or null
// when it may.
const char* whyNoChildProcesses();

// Runs `body` in a forked copy of this process and gives back its report. The child is
// killed when it runs past `timeout`; that, a death and a throw are faults. Where there is
// no fork (Windows) the report is a skip.
ChildReport runInChild(const ChildReport::Body& body, std::chrono::milliseconds timeout = kTestTimeout);

// Runs `body` as a user whose access the system checks. On POSIX in a child as runInChild
// that has become the unprivileged user "nobody", who owns nothing (a skip when it may not;
// a process that is not root stays who it is). On Windows right here: this process holds
// no privilege it could give up.
ChildReport runAsUnprivilegedUser(const ChildReport::Body& body);

// In a child: a mount namespace of its own, so that its mounts vanish with it; without
// root, inside a user namespace that maps the caller to root. False when neither works.
bool enterPrivateMountNamespace();

} // namespace OstrelTest

// In a test body: fails with the report's faults; else skips, printing its reason, when
// the case could not be arranged.
#define OSTREL_EXPECT_CHILD_PASSED(report)                                                                      \
    do {                                                                                                        \
        const ::OstrelTest::ChildReport& childReport_ = (report);                                               \
        EXPECT_EQ(childReport_.faults(), "");                                                                   \
        if (childReport_.faults().empty() && childReport_.skipped())                                            \
            GTEST_SKIP() << childReport_.skipReason();                                                          \
    } while (0)

#endif
