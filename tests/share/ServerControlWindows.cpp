#include "ShareSite.h"

#include <Kelm/Transcoder.h>

#include <windows.h>

#include <vector>

namespace OstrelTest {

// Under Wine a Linux program starts like any other: CreateProcess runs the ELF file.
bool runControlScript(const std::string& script, const std::string& action, std::chrono::seconds timeout)
{
    std::wstring commandLine = L"bash \"" + Kelm::Transcoder::asUTF16(script) + L"\" server "
                             + Kelm::Transcoder::asUTF16(action);
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\bash", writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count() * 1000));
    DWORD exitCode = 1;
    if (waited == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0 && exitCode == 0;
}

} // namespace OstrelTest
