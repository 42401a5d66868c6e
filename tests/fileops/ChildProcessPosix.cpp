/*
 * Runs a test body in a forked child, brings its result back as an exit status, and lets such a
 * child give up root. Callers ask whyNoChildProcesses first, because the fork is not prevented
 * here.
 */
#include "ChildProcess.h"
#include "support/Latch.h"

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
} // namespace

const char* whyNoChildProcesses()
{
    return kNoChildProcessesReason;
}

int runInChildProcess(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::alarm(static_cast<unsigned>(kTestTimeout.count()));
        // Stays 255 when the body throws, so an exception still reaches the parent as a result.
        int result = 255;
        try {
            result = body();
        } catch (...) {
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, such as the alarm above, has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool becomeUnprivilegedUser()
{
    if (::geteuid() != 0)
        return true; // already without the privileges that would bypass the checks
    // The groups go first: after setuid the process may no longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobodyUser) == 0;
}

} // namespace OstrelTest
