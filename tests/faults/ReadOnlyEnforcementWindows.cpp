/*
 * Probes the file by opening it for writing in the current process, and runs the body only when
 * that open fails; otherwise a skip report comes back.
 */
#include "ReadOnlyEnforcement.h"

#include "ChildReport.h"

#include <windows.h>

namespace OstrelTest {

std::string runWhereReadOnlyIsEnforced(const std::filesystem::path& readOnlyFile,
                                       const std::function<std::string()>& body)
{
    // OPEN_EXISTING neither creates nor truncates the file.
    const HANDLE handle = ::CreateFileW(readOnlyFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return skipReport("this system lets this process write a read-only file (Wine running as root does)");
    }
    return body();
}

} // namespace OstrelTest
