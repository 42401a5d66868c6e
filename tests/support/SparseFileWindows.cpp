/*
 * Makes a large file cheaply by marking an empty one sparse and then moving its end; an existing
 * file is replaced.
 */
#include "support/SparseFile.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

void makeSparseFile(const std::filesystem::path& path, std::uint64_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("CreateFileW failed with " + std::to_string(GetLastError()));
    DWORD ignored = 0;
    // Comes before the file grows. The result is ignored because a file system without sparse
    // files can still give the size.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // Read before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!sized)
        throw std::runtime_error("SetEndOfFile failed with " + std::to_string(error));
}

} // namespace OstrelTest
