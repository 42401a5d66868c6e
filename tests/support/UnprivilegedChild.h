#ifndef OSTREL_TESTS_SUPPORT_UNPRIVILEGEDCHILD_H
#define OSTREL_TESTS_SUPPORT_UNPRIVILEGEDCHILD_H

// Linux only: tests run as root, whom POSIX refuses nothing, so a refusal (or a mount of
// the test's own) is arranged in a forked child that may give up what the test process keeps.

#include <sys/types.h>

#include <functional>
#include <string>

namespace OstrelTest {

// Why this build cannot run a channel in a forked child, or null when it can.
const char* whyNoChildProcesses();

// Runs `body` in a forked copy of this process and gives back the text it returns. A child
// that takes longer than the test timeout is killed, and a child that dies says so.
std::string runInChild(const std::function<std::string()>& body);

// Runs `body` in a forked copy of this process under the test timeout. Returns the body's
// result (0 to 255), or -1 when the child died.
int runInChildProcess(const std::function<int()>& body);

// In a child: becomes `user` of `group`, without supplementary groups. False when it may not.
bool becomeUser(uid_t user, gid_t group);

// In a child: becomes the unprivileged user "nobody", who owns nothing. False when it may not.
bool becomeNobody();

// In a child: a mount namespace of its own, so that its mounts vanish with it; without
// root, inside a user namespace that maps the caller to root. False when neither works.
bool enterPrivateMountNamespace();

} // namespace OstrelTest

#endif
