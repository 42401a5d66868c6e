#ifndef OSTREL_TESTS_FAULTS_READONLYENFORCEMENT_H
#define OSTREL_TESTS_FAULTS_READONLYENFORCEMENT_H

#include <filesystem>
#include <functional>
#include <string>

namespace OstrelTest {

// Runs `body` where the system refuses to write `readOnlyFile`, and gives back its report
// (ChildReport.h): on Windows right here; on POSIX, where root may write any file, in a
// child process that has become an unprivileged user. A skip report when the system
// writes the file all the same (Wine running as root does).
std::string runWhereReadOnlyIsEnforced(const std::filesystem::path& readOnlyFile,
                                       const std::function<std::string()>& body);

} // namespace OstrelTest

#endif
