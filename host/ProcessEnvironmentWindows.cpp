/*
 * Takes arguments and variables from the wide Win32 calls and converts them to UTF-8; the two
 * thread functions measure nothing and return at once.
 */
#include "host/ProcessEnvironment.h"

#include <Kelm/Transcoder.h>

#include <windows.h>
#include <shellapi.h>

namespace OstrelClient {

std::vector<std::string> commandLineArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Kelm::Transcoder::asUTF8(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool environmentVariable(const char* name, std::string& value)
{
    std::wstring wideName = Kelm::Transcoder::asUTF16(name);
    // Asked without a buffer, the call returns the size with the terminating null, so an empty
    // variable still gives 1 and 0 means unset.
    DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return false;
    std::wstring wide(needed, L'\0');
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], needed);
    // The second call's length leaves the null out: "abc" needs 4 and returns 3.
    wide.resize(length);
    value = Kelm::Transcoder::asUTF8(wide);
    return true;
}

int runningThreadCount()
{
    return 0;
}

void waitForThreadCount(int, std::chrono::milliseconds)
{
}

} // namespace OstrelClient
