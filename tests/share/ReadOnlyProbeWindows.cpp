/*
 * Finds the answer by trying to open the file for writing.
 */
#include "ReadOnlyProbe.h"

#include <windows.h>

namespace OstrelTest {

bool fileCallsWriteReadOnlyFiles(const std::filesystem::path& readOnlyFile)
{
    // OPEN_EXISTING neither creates nor truncates, so the file's content survives the probe.
    const HANDLE handle = ::CreateFileW(readOnlyFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

} // namespace OstrelTest
