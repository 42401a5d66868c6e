#include "ShareSite.h"

#include <Kelm/Transcoder.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace OstrelTest {

// Under Wine a Linux program starts like any other (CreateProcess runs the ELF file), but
// its handle cannot be waited for. So the script's exit status comes back in a file that
// appears, complete, when the script has ended.
bool runControlScript(const std::string& script, const std::string& action, std::chrono::seconds timeout)
{
    static std::atomic<unsigned> counter{0};
    const char* scratch = std::getenv("OSTREL_SHARE_SCRATCH");
    if (!scratch)
        return false;
    const std::string status = std::string(scratch) + "/control-" + std::to_string(GetCurrentProcessId()) + "-"
                             + std::to_string(counter++) + ".status";
    const std::filesystem::path statusSeenHere(Kelm::Transcoder::asUTF16("Z:" + status));

    // The action's words are the script's arguments after "server".
    const std::string commandLine = "bash -c \"s=$1; shift; bash $0 server \\\"$@\\\"; echo $? >$s.part; mv $s.part $s\" "
                                  + script + " " + status + " " + action;
    std::wstring wide = Kelm::Transcoder::asUTF16(commandLine);
    std::vector<wchar_t> writable(wide.begin(), wide.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\bash", writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code error;
    while (!std::filesystem::exists(statusSeenHere, error)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(statusSeenHere);
    int exitStatus = -1;
    in >> exitStatus;
    in.close();
    std::filesystem::remove(statusSeenHere, error);
    return exitStatus == 0;
}

} // namespace OstrelTest
