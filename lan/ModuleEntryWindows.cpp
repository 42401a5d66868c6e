#include <platform/Win32Api.h>

// The module keeps no per-thread state, so it asks not to be called for every thread that
// the host starts or ends. Process-wide state (the error map) is built and destroyed with
// the module's static objects.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(module);
    return TRUE;
}
