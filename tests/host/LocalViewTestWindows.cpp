// What another user can do to a folder that a walk holds on Windows: nothing. Windows binds
// every process by the hold's share mode; Wine binds only Windows processes (a Unix process
// renames a held folder all the same), so the racer here is a Windows program of its own,
// folder_racer.exe, which lives beside this test.

#include "host/system/LocalView.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

using namespace OstrelClient;
using namespace OstrelClient::LocalView;
using OstrelTest::TempFolder;

struct RacerOutcome {
    DWORD exitCode = 0;
    std::string output;
};

// Runs folder_racer.exe on `folder` and gives back what it said; a racer that does not end
// within a minute fails the test.
RacerOutcome race(const std::filesystem::path& folder)
{
    char own[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string racer = std::filesystem::path(std::string(own, length)).parent_path().string() + "\\folder_racer.exe";
    std::string commandLine = "\"" + racer + "\" \"" + folder.string() + "\"";

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reader = INVALID_HANDLE_VALUE, writer = INVALID_HANDLE_VALUE;
    RacerOutcome outcome;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return outcome;
    }
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer;
    startup.hStdError = writer;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    CloseHandle(writer);
    if (!started) {
        ADD_FAILURE() << "cannot start " << racer << ": " << GetLastError();
        CloseHandle(reader);
        return outcome;
    }
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &read, nullptr) && read > 0)
        outcome.output.append(buffer, read);
    CloseHandle(reader);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the racer did not end";
        TerminateProcess(process.hProcess, 1);
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

TEST(LocalViewWindows, AnotherProcessCanNeitherRenameNorRemoveAHeldFolderNorTheOneAboveIt)
{
    TempFolder folder;
    folder.makeDirectory("site/top");
    folder.makeDirectory("site/top/inner");
    ObjectView found;
    std::unique_ptr<HeldFolder> top =
        HeldFolder::open(folder.path("site/top"), ShownName{folder.path("site/top").string(), ""}, false, found);
    ASSERT_TRUE(top);
    std::unique_ptr<HeldFolder> inner = top->enter("inner", ShownName{folder.path("site/top/inner").string(), ""}, found);
    ASSERT_TRUE(inner);

    // 32 is ERROR_SHARING_VIOLATION: the hold shares everything but deletion.
    for (const char* held : {"site/top", "site/top/inner"}) {
        RacerOutcome outcome = race(folder.path(held));
        EXPECT_EQ(outcome.output, "rename refused 32\r\nremove refused 32\r\nrename-parent refused 32\r\n") << held;
        EXPECT_EQ(outcome.exitCode, 0u) << held << ": " << outcome.output;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("site/top/inner")));

    // Released, the folder is anybody's again.
    inner.reset();
    top.reset();
    RacerOutcome outcome = race(folder.path("site/top/inner"));
    EXPECT_EQ(outcome.exitCode, 1u) << outcome.output;
    EXPECT_NE(outcome.output.find("rename done"), std::string::npos) << outcome.output;
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("site/top/inner")));
}

} // namespace
