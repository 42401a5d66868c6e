#include "support/OpenHandles.h"

#include <windows.h>

#include <cstdint>

namespace OstrelTest {

namespace {

// Handle values are multiples of four; a process of these tests stays far below this.
constexpr std::uintptr_t kHighestHandleValue = 1u << 16;

} // namespace

// The process's handle count also moves with threads, events and the runtime's own objects,
// so only the handles the system calls disk files are counted: files, directories, and the
// directory a search holds open.
long openHandleCount()
{
    long count = 0;
    for (std::uintptr_t value = 4; value <= kHighestHandleValue; value += 4)
        if (GetFileType(reinterpret_cast<HANDLE>(value)) == FILE_TYPE_DISK)
            ++count;
    return count;
}

} // namespace OstrelTest
