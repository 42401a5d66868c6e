/*
 * Tells Wine from Windows by an export that only Wine's ntdll has.
 */
#include "support/RunningUnderWine.h"

#include <windows.h>

namespace OstrelTest {

bool runningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool windowsBuild()
{
    return true;
}

} // namespace OstrelTest
