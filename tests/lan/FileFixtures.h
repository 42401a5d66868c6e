#ifndef OSTREL_TESTS_LAN_FILEFIXTURES_H
#define OSTREL_TESTS_LAN_FILEFIXTURES_H

// What the tests set up on disk that the standard library cannot express: attributes,
// raw file times, sparse files, share modes. One implementation per system.

#include "support/OpenHandles.h"
#include "support/ReadOnly.h"
#include "support/SparseFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace OstrelTest {

// 2000-01-01 00:00 UTC as a Windows file time.
constexpr std::int64_t kFileTime2000 = 125911584000000000LL;

// Both times are Windows file times (100 ns units since 1601-01-01 UTC).
void setFileTimes(const std::filesystem::path& path, std::int64_t lastWrite, std::int64_t lastAccess);

// Holds a file open for reading without sharing, as another program might; holds nothing
// where the system has no share modes.
class UnsharedOpen {
public:
    explicit UnsharedOpen(const std::filesystem::path& path) : UnsharedOpen(path, false) {}
    ~UnsharedOpen();
    UnsharedOpen(const UnsharedOpen&) = delete;
    UnsharedOpen& operator=(const UnsharedOpen&) = delete;
    bool held() const { return handle != nullptr; }

protected:
    UnsharedOpen(const std::filesystem::path& path, bool sharesReadAndWrite);

private:
    void* handle = nullptr;
};

// Holds a file open for reading, sharing reading and writing but not deletion, as a viewer
// might; holds nothing where the system has no share modes.
class OpenWithoutDeleteSharing : public UnsharedOpen {
public:
    explicit OpenWithoutDeleteSharing(const std::filesystem::path& path) : UnsharedOpen(path, true) {}
};

// Whether two spellings that differ only in case name the same file.
bool namesIgnoreCase();

// A relative URI whose name the file system refuses as malformed (code 123), or null
// where every name is well formed.
const char* malformedFileName();

// File names (UTF-8, or raw bytes where the system allows them) that only this system
// accepts, beyond those every system takes.
std::vector<std::string> systemSpecificAwkwardNames();

} // namespace OstrelTest

#endif
