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

void Interruption::endAtOnce() noexcept
{
    // Not ExitProcess: it stops the other threads wherever they are and then runs every
    // library's detach code on this thread, which can wait forever for a lock a stopped
    // thread held (the C runtime's stream locks among them).
    TerminateProcess(GetCurrentProcess(), kExitInterrupted);
    for (;;)
        Sleep(INFINITE);
}

} // namespace OstrelClient
