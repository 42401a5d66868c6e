#include "support/UnprivilegedChild.h"
#include "support/Latch.h"

#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>

#if defined(__SANITIZE_THREAD__)
#define OSTREL_TESTS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_TESTS_THREAD_SANITIZER 1
#endif
#endif

namespace OstrelTest {

namespace {

#if defined(OSTREL_TESTS_THREAD_SANITIZER)
constexpr const char* kNoChildProcessesReason =
    "ThreadSanitizer does not let a child forked from a threaded process start threads";
#else
constexpr const char* kNoChildProcessesReason = nullptr;
#endif

// The conventional account that owns nothing.
constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

// Leads every report a child writes, so that a child that died before reporting is told
// apart from one that reported nothing wrong.
constexpr const char* kReportHeader = "ostrel child report\n";

using Clock = std::chrono::steady_clock;

void writeAll(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

bool writeText(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// The report as it crosses the pipe: the header, the skip reason on one line, the faults.
std::string encoded(const ChildReport& report)
{
    return kReportHeader + report.skipReason() + "\n" + report.faults();
}

ChildReport decoded(const std::string& text)
{
    ChildReport report;
    const std::size_t headerLength = std::strlen(kReportHeader);
    const std::size_t reasonEnd = text.find('\n', headerLength);
    if (text.compare(0, headerLength, kReportHeader) != 0 || reasonEnd == std::string::npos) {
        report.fail("the child wrote no report" + (text.empty() ? std::string() : ", only: " + text));
        return report;
    }
    if (reasonEnd > headerLength)
        report.skip(text.substr(headerLength, reasonEnd - headerLength));
    const std::string faults = text.substr(reasonEnd + 1);
    if (!faults.empty())
        report.fail(faults.back() == '\n' ? faults.substr(0, faults.size() - 1) : faults);
    return report;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Everything written to `descriptor` until its writers close it. False when `deadline`
// passes first.
bool readUntilClosed(int descriptor, Clock::time_point deadline, std::string& text)
{
    char buffer[4096];
    for (;;) {
        struct pollfd readable = {descriptor, POLLIN, 0};
        const int ready = ::poll(&readable, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;
        if (ready < 0)
            return true;
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

#if defined(SYS_pidfd_open)
int openProcessDescriptor(pid_t process)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
}
#else
int openProcessDescriptor(pid_t)
{
    errno = ENOSYS;
    return -1;
}
#endif

// The child's status once it has ended; killed first when it is still running at `deadline`
// (a child that closed its end of the pipe and then hung). False when it had to be killed.
bool reapChild(pid_t child, Clock::time_point deadline, int& status)
{
    // A process descriptor becomes readable when the child ends. Without one (an old kernel)
    // the wait below is still bounded, by the alarm the child set itself.
    bool ended = true;
    const int process = openProcessDescriptor(child);
    if (process >= 0) {
        for (;;) {
            struct pollfd exited = {process, POLLIN, 0};
            const int ready = ::poll(&exited, 1, millisecondsUntil(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            ended = ready != 0;
            break;
        }
        ::close(process);
    }
    if (!ended)
        ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ended;
}

bool becomeNobody()
{
    if (::geteuid() != 0)
        return ::getuid() != 0; // already without the privileges that bypass the checks
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobodyUser) == 0
        && ::geteuid() != 0 && ::getuid() != 0;
}

} // namespace

const char* whyNoChildProcesses()
{
    return kNoChildProcessesReason;
}

ChildReport runInChild(const ChildReport::Body& body, std::chrono::milliseconds timeout)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        ChildReport report;
        report.fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        return report;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // A backstop should the parent itself be gone by the time the child hangs.
        ::alarm(static_cast<unsigned>(2 * std::chrono::duration_cast<std::chrono::seconds>(timeout).count() + 10));
        ::close(channel[0]);
        // An assertion of the test framework in the child fails only the child's copy of the
        // test: it must reach the parent as a fault, not vanish.
        const bool failedBefore = ::testing::Test::HasFailure();
        ChildReport report = ChildReport::of(body);
        if (::testing::Test::HasFailure() && !failedBefore)
            report.fail("an assertion failed in the child (its message is in the output above)");
        writeAll(channel[1], encoded(report));
        // No exit handlers: they belong to the parent's test run.
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        ChildReport report;
        report.fail(std::string("cannot fork: ") + std::strerror(errno));
        return report;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string text;
    const bool closed = readUntilClosed(channel[0], deadline, text);
    ::close(channel[0]);
    int status = 0;
    const bool ended = reapChild(child, closed ? deadline : Clock::now(), status);
    if (!closed || !ended) {
        ChildReport report;
        report.fail("the child ran past its timeout of " + std::to_string(timeout.count())
                    + " ms and was killed; it had written: " + text);
        return report;
    }
    if (WIFSIGNALED(status)) {
        ChildReport report;
        report.fail("the child was killed by signal " + std::to_string(WTERMSIG(status)) + " ("
                    + ::strsignal(WTERMSIG(status)) + "); it had written: " + text);
        return report;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ChildReport report;
        report.fail("the child ended with status " + std::to_string(status) + "; it had written: " + text);
        return report;
    }
    return decoded(text);
}

ChildReport runAsUnprivilegedUser(const ChildReport::Body& body)
{
    return runInChild([&](ChildReport& report) {
        if (!becomeNobody())
            return report.skip("this process cannot become an unprivileged user");
        body(report);
    });
}

bool enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t user = ::getuid();
        const gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
            || !writeText("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            return false;
    }
    // Mounts made here must not propagate back to the system's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace OstrelTest
