// Under Wine an unhandled exception starts the debugger and the process then exits with 0,
// so a crash would pass for success. This test program ends with the exception's own code
// instead, whichever thread crashed.

#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI endWithTheExceptionCode(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::fprintf(stderr, "unhandled exception 0x%08lx at %p\n", static_cast<unsigned long>(code),
                 exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

const LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(endWithTheExceptionCode);

} // namespace
