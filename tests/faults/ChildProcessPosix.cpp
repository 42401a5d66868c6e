/*
 * Runs a callback in a forked child and carries its text back to the parent through a pipe. The
 * parent reads to the end of the pipe, then reaps the child and adds a note if a signal killed it.
 * The two other public functions are for use inside that callback, since they change the identity
 * or mounts of the calling process for good.
 */
#include "ChildProcess.h"
#include "support/Latch.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

namespace OstrelTest {

namespace {

// The conventional account that owns nothing.
constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

// Repeats after partial writes and interrupted calls. Any other failure ends it silently, so the
// reader may get a shortened report.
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
    // The text may sit in the stream's buffer until the flush, so a refusal by the kernel only
    // shows here.
    return static_cast<bool>(out.flush());
}

} // namespace

std::string runInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::string("cannot fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(static_cast<unsigned>(kTestTimeout.count()));
        std::string report;
        // No exception may leave this block: it would unwind into the child's copy of the test
        // run.
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("the child threw: ") + error.what();
        } catch (...) {
            report = "the child threw something other than a standard exception";
        }
        writeAll(channel[1], report);
        // No exit handlers: they belong to the parent's test run.
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    // End of file comes only when all write ends are closed, hence the parent's close above.
    // Reading precedes waitpid because a child with a report larger than the pipe's capacity would
    // otherwise block forever.
    for (;;) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return report + "\nthe child was killed by signal " + std::to_string(WTERMSIG(status))
            + (WTERMSIG(status) == SIGALRM ? " (it ran past the test timeout)" : "");
    return report;
}

bool becomeNobody()
{
    if (::geteuid() != 0)
        return ::getuid() != 0; // already without the privileges that bypass the checks
    // The user goes last: once root is given up, changing the groups is no longer permitted.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobodyUser) == 0;
}

bool enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before unshare, because in a new user namespace the ids have no mapping yet.
        const uid_t user = ::getuid();
        const gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel refuses an unprivileged gid_map until setgroups is denied.
        writeText("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, for a range
        // of one.
        if (!writeText("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
            || !writeText("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            return false;
    }
    // Mounts made here must not propagate back to the system's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace OstrelTest
