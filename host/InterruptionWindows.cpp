#include "host/Interruption.h"

#include "host/ErrorReport.h"

#include <windows.h>

namespace OstrelClient {

namespace {

// The console runs this on a thread of its own.
BOOL WINAPI handleConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    Interruption::onInterrupt();
    return TRUE;
}

} // namespace

void Interruption::install()
{
    SetConsoleCtrlHandler(handleConsoleControl, TRUE);
}

void Interruption::writeAtOnce(const char* text, std::size_t size) noexcept
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (size > 0 && error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(error, text, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
        text += written;
        size -= written;
    }
}

void Interruption::endProcess() noexcept
{
    // Not ExitProcess: it stops the other threads wherever they are and then runs every
    // library's detach code on this thread, which can wait forever for a lock a stopped
    // thread held (the C runtime's stream locks among them).
    TerminateProcess(GetCurrentProcess(), kExitInterrupted);
    for (;;)
        Sleep(INFINITE);
}

} // namespace OstrelClient
