#ifndef OSTREL_TESTS_FAULTS_CHILDPROCESS_H
#define OSTREL_TESTS_FAULTS_CHILDPROCESS_H

#include "ChildReport.h"

#include <functional>
#include <string>

namespace OstrelTest {

// Runs `body` in a forked copy of this process, which may give up root or mount file systems
// of its own without touching the test process, and gives back its report (ChildReport.h).
// A child that takes longer than the test timeout is killed, and a child that dies says so.
std::string runInChild(const std::function<std::string()>& body);

// In a child: becomes the unprivileged user "nobody", who owns nothing. False when it may not.
bool becomeNobody();

// In a child: a mount namespace of its own, so that its mounts vanish with it; without
// root, inside a user namespace that maps the caller to root. False when neither works.
bool enterPrivateMountNamespace();

} // namespace OstrelTest

#endif
