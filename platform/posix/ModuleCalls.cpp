// Calls of a module's entry routine, which a shared object does not need.
#include <platform/Win32Api.h>

BOOL WINAPI DisableThreadLibraryCalls(HMODULE)
{
    return TRUE;
}
