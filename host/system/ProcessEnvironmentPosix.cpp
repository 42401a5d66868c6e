/*
 * Reads the program's arguments, its environment variables and, through /proc, its number of
 * threads. waitForThreadCount polls runningThreadCount until few enough threads remain or the time
 * is up.
 */
#include "host/system/ProcessEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace OstrelClient {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    // With argc 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool environmentVariable(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (!text)
        return false;
    value = text;
    return true;
}

int runningThreadCount()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    // A failed listing counts as 0, which ends the wait at once for any count of 0 or more.
    return error ? 0 : count;
}

void waitForThreadCount(int count, std::chrono::milliseconds limit)
{
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
    // Reaching the deadline is not reported; the caller has to count again to know.
    while (runningThreadCount() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace OstrelClient
