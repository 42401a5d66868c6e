/*
 * Reads the arguments, the program's folder and variables from argv, /proc and getenv.
 */
#include "host/ProcessEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace OstrelClient {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    // With argc 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::filesystem::path executableFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable link the working folder stands in.
    return error ? std::filesystem::path(".") : program.parent_path();
}

bool environmentVariable(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    // An unset variable leaves value as it was; one set to nothing counts as set.
    if (!text)
        return false;
    value = text;
    return true;
}

} // namespace OstrelClient
