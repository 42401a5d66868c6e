#include "host/Interruption.h"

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

} // namespace OstrelClient
