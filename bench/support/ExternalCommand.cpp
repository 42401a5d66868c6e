/*
 * Runs external programs and turns their failures into exceptions. startCommand returns a process
 * id, which waitForCommand needs to collect the exit status; runCommand chains the two. Standard
 * error is not redirected, so the program's messages go where this process's own do.
 */
#include "support/ExternalCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace OstrelBench {

namespace {

// Closes the spawn actions on every way out.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions; }

private:
    posix_spawn_file_actions_t actions;
};

} // namespace

pid_t startCommand(const std::vector<std::string>& arguments, const std::string& standardOutput)
{
    if (arguments.empty())
        throw std::runtime_error("no command to run");
    std::vector<char*> argv;
    // These pointers borrow from arguments, which outlives the spawn call; the const_cast is
    // needed because posix_spawnp takes char* const[].
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t process = 0;
    const int result = posix_spawnp(&process, argv[0], actions.get(), nullptr, argv.data(), environ);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(result).
    if (result != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(result));
    return process;
}

void waitForCommand(pid_t process, const std::string& what)
{
    int status = 0;
    while (waitpid(process, &status, 0) < 0) {
        // A signal handler can interrupt the wait before the child has been collected, so EINTR
        // means wait again.
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + what + ": " + std::strerror(errno));
    }
    // The message shows the raw wait status, not the exit code: on Linux, exit code 1 appears as
    // 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(what + " failed (status " + std::to_string(status) + ")");
}

void runCommand(const std::vector<std::string>& arguments, const std::string& standardOutput)
{
    waitForCommand(startCommand(arguments, standardOutput), arguments.front());
}

} // namespace OstrelBench
