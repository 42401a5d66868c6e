#include "support/UnprivilegedChild.h"

namespace OstrelTest {

namespace {

constexpr const char* kNoFork =
    "a case runs apart from the test only on POSIX, in a forked child; this system forks none";

} // namespace

const char* whyNoChildProcesses()
{
    return kNoFork;
}

ChildReport runInChild(const ChildReport::Body&, std::chrono::milliseconds)
{
    ChildReport report;
    report.skip(kNoFork);
    return report;
}

ChildReport runAsUnprivilegedUser(const ChildReport::Body& body)
{
    return ChildReport::of(body);
}

bool enterPrivateMountNamespace()
{
    return false;
}

} // namespace OstrelTest
