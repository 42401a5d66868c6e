#ifndef OSTREL_BENCH_EXTERNALCOMMAND_H
#define OSTREL_BENCH_EXTERNALCOMMAND_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace OstrelBench {

// Starts a program found on PATH with its standard output sent to `standardOutput`
// (created or truncated) and its input from /dev/null; throws std::runtime_error when it
// cannot be started.
pid_t startCommand(const std::vector<std::string>& arguments, const std::string& standardOutput = "/dev/null");

// Waits for a started program; throws std::runtime_error unless it exited with 0.
void waitForCommand(pid_t process, const std::string& what);

// Both at once: the tools a user would run instead of the channel.
void runCommand(const std::vector<std::string>& arguments, const std::string& standardOutput = "/dev/null");

} // namespace OstrelBench

#endif
