#include "support/UnprivilegedChild.h"
#include "support/Latch.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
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

// The child runs `body` under the test timeout and leaves with its result (255 when it
// throws). Negative when no child could be made.
pid_t forkChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(static_cast<unsigned>(kTestTimeout.count()));
        int result = 255;
        try {
            result = body();
        } catch (...) {
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit(result);
    }
    return child;
}

int waitForChild(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

const char* whyNoChildProcesses()
{
    return kNoChildProcessesReason;
}

std::string runInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    const pid_t child = forkChild([&] {
        ::close(channel[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("the child threw: ") + error.what();
        } catch (...) {
            report = "the child threw something other than a standard exception";
        }
        writeAll(channel[1], report);
        return 0;
    });
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::string("cannot fork: ") + std::strerror(errno);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    const int status = waitForChild(child);
    if (WIFSIGNALED(status))
        return report + "\nthe child was killed by signal " + std::to_string(WTERMSIG(status))
            + (WTERMSIG(status) == SIGALRM ? " (it ran past the test timeout)" : "");
    return report;
}

int runInChildProcess(const std::function<int()>& body)
{
    const pid_t child = forkChild(body);
    if (child < 0)
        return -1;
    const int status = waitForChild(child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool becomeUser(uid_t user, gid_t group)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
}

bool becomeNobody()
{
    if (::geteuid() != 0)
        return ::getuid() != 0; // already without the privileges that bypass the checks
    return becomeUser(kNobodyUser, kNobodyGroup);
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
