#ifndef OSTREL_TESTS_FILEOPS_CHILDPROCESS_H
#define OSTREL_TESTS_FILEOPS_CHILDPROCESS_H

#include <functional>
#include <string>

namespace OstrelTest {

// Why this build cannot run a channel in a forked child, or null when it can.
const char* whyNoChildProcesses();

// Runs `body` in a forked copy of this process, so that it may change what the test
// process must keep (its user, its mounts). The child is killed if it takes longer than
// the test timeout. Returns the body's result (0 to 255), or -1 when the child died.
int runInChildProcess(const std::function<int()>& body);

// In a child: makes it an unprivileged user. False when this process may not.
bool becomeUnprivilegedUser();

} // namespace OstrelTest

#endif
