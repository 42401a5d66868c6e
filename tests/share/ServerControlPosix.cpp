/*
 * Runs the control script in a child process and polls for its end until the deadline. Only a
 * normal exit with status 0 counts as success.
 */
#include "ShareSite.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

namespace OstrelTest {

bool runControlScript(const std::string& script, const std::string& action, std::chrono::seconds timeout)
{
    // The action's words are the script's arguments after "server".
    std::vector<std::string> words = {"bash", script, "server"};
    std::istringstream actionWords(action);
    for (std::string word; actionWords >> word;)
        words.push_back(word);
    std::vector<char*> arguments;
    // Pointers are taken only once the list is complete, because a growing vector may move its
    // strings.
    for (std::string& word : words)
        arguments.push_back(&word[0]);
    arguments.push_back(nullptr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execv("/bin/bash", arguments.data());
        // Reached only when execv fails; _exit leaves without running the exit handlers copied
        // from the parent.
        _exit(127);
    }
    // Bounded: a script that hangs is killed and reported as a failure.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Reaps the killed child, so that no zombie is left behind.
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace OstrelTest
