#include "host/system/Interruption.h"

#include <windows.h>

namespace OstrelClient {

namespace {

// How long a handler of the console's close, log-off and shut-down events keeps the process
// alive for the main thread to abort and remove what it was writing: the system ends the
// process once the handler returns, and on its own after 5 s for a closed console.
constexpr DWORD kClosingGraceMilliseconds = 4500;

// The console runs this on a thread of its own.
BOOL WINAPI handleConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Interruption::onInterrupt(Interruption::Cause::Interrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        Interruption::onInterrupt(Interruption::Cause::HangUp);
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Interruption::onInterrupt(Interruption::Cause::Terminate);
        break;
    default:
        return FALSE;
    }
    // The request is recorded: the main thread aborts and ends the process with its code,
    // ending this thread with it, unless the grace runs out first.
    Sleep(kClosingGraceMilliseconds);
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

void Interruption::endProcess(int exitCode) noexcept
{
    // Not ExitProcess: it stops the other threads wherever they are and then runs every
    // library's detach code on this thread, which can wait forever for a lock a stopped
    // thread held (the C runtime's stream locks among them).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    for (;;)
        Sleep(INFINITE);
}

} // namespace OstrelClient
