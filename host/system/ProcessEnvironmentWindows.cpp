/*
 * Reads the program's arguments and environment variables as UTF-16 and hands them on as UTF-8,
 * and counts the process's threads. waitForThreadCount polls that count until few enough threads
 * remain or the time is up.
 */
#include "host/system/ProcessEnvironment.h"

#include <Kelm/Transcoder.h>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <thread>

namespace OstrelClient {

std::vector<std::string> commandLineArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    // The parameters are ignored: argv is in the ANSI code page, which can lose characters that
    // the wide command line keeps.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Kelm::Transcoder::asUTF8(wide[i]));
    // The array and its strings are one block, freed by this one call.
    LocalFree(wide);
    return arguments;
}

bool environmentVariable(const char* name, std::string& value)
{
    std::wstring wideName = Kelm::Transcoder::asUTF16(name);
    // The size includes the terminator: "abc" needs 4, and the second call returns 3. A variable
    // set to nothing needs 1, so it still counts as present.
    DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return false;
    std::wstring wide(needed, L'\0');
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], needed);
    wide.resize(length);
    value = Kelm::Transcoder::asUTF8(wide);
    return true;
}

int runningThreadCount()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD process = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry;
    // Thread32First fails unless dwSize is set.
    entry.dwSize = sizeof(entry);
    // The snapshot holds the threads of the whole system, so the owner has to be compared.
    for (BOOL found = Thread32First(snapshot, &entry); found; found = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process)
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

void waitForThreadCount(int count, std::chrono::milliseconds limit)
{
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
    while (runningThreadCount() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace OstrelClient
