#include "host/system/LocalReadBuffer.h"

#include <windows.h>

namespace OstrelClient {

namespace {

HANDLE nativeHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// ReadFile takes at most a DWORD at a time.
constexpr std::size_t kLargestRead = 1u << 30;

} // namespace

bool LocalReadBuffer::openNative(const std::filesystem::path& path, bool knownFile)
{
    // A pipe has no position to follow: only what the caller has seen to be a file.
    isRegularFile = knownFile;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle = reinterpret_cast<std::intptr_t>(file);
    return file != INVALID_HANDLE_VALUE;
}

LocalReadBuffer::NativeRead LocalReadBuffer::readNative(char* into, std::size_t size, std::size_t& count)
{
    DWORD got = 0;
    if (!ReadFile(nativeHandle(handle), into, static_cast<DWORD>(size < kLargestRead ? size : kLargestRead), &got,
                  nullptr)) {
        // The writer of a pipe has gone: that is its end, not a failure.
        if (GetLastError() == ERROR_BROKEN_PIPE) {
            count = 0;
            return NativeRead::Data;
        }
        return NativeRead::Failed;
    }
    count = got;
    return NativeRead::Data;
}

std::int64_t LocalReadBuffer::seekNative(std::int64_t offset, Origin origin)
{
    // A pipe or a character device has no position, though SetFilePointerEx may not say so.
    if (GetFileType(nativeHandle(handle)) != FILE_TYPE_DISK)
        return -1;
    DWORD method = origin == Origin::Start ? FILE_BEGIN : origin == Origin::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(nativeHandle(handle), distance, &position, method))
        return -1;
    return position.QuadPart;
}

bool LocalReadBuffer::stateNative(FileState& current) const
{
    // A pipe or a character device has data, not a state.
    return GetFileType(nativeHandle(handle)) == FILE_TYPE_DISK && openFileState(handle, current);
}

void LocalReadBuffer::closeNative()
{
    CloseHandle(nativeHandle(handle));
    handle = -1;
}

} // namespace OstrelClient
