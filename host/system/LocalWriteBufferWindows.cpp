/*
 * Creates a file and writes bytes to it through a Win32 handle, kept as an integer in handle.
 * createNew has to succeed before writeAll or closeHandle, which turn that integer back into a
 * HANDLE. A failed write leaves its cause in firstError, while the other two return theirs.
 */
#include "host/system/LocalWriteBuffer.h"

#include <windows.h>

namespace OstrelClient {

namespace {

std::error_code lastWin32Error()
{
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

HANDLE asHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

std::error_code LocalWriteBuffer::createNew(const std::filesystem::path& path)
{
    // CREATE_NEW fails on any existing name, a link's included, and so never follows one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // Both codes become the portable file_exists, so a caller can test for a taken name
        // without knowing Win32 numbers.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        SetLastError(code);
        return lastWin32Error();
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    return std::error_code();
}

bool LocalWriteBuffer::writeAll(const char* bytes, std::size_t count)
{
    while (count > 0) {
        // WriteFile takes a 32-bit length, so a larger count goes out in pieces of at most 1 GiB:
        // 2.5 GiB takes 1, 1 and 0.5 when each write is complete.
        DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(asHandle(handle), bytes, chunk, &written, nullptr)) {
            firstError = lastWin32Error();
            return false;
        }
        if (written == 0) {
            firstError = std::make_error_code(std::errc::io_error);
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

std::error_code LocalWriteBuffer::closeHandle()
{
    return CloseHandle(asHandle(handle)) ? std::error_code() : lastWin32Error();
}

} // namespace OstrelClient
