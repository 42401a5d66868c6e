#include "FileFixtures.h"
#include "support/SystemCall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace OstrelTest {

namespace {

constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000LL;

timespec unixTimeOf(std::int64_t fileTime)
{
    const std::int64_t sinceEpoch = fileTime - kFileTimeUnixEpoch;
    timespec time{};
    time.tv_sec = static_cast<time_t>(sinceEpoch / kFileTimeUnitsPerSecond);
    time.tv_nsec = static_cast<long>(sinceEpoch % kFileTimeUnitsPerSecond) * 100;
    return time;
}

} // namespace

void setFileTimes(const std::filesystem::path& path, std::int64_t lastWrite, std::int64_t lastAccess)
{
    const timespec times[2] = {unixTimeOf(lastAccess), unixTimeOf(lastWrite)};
    checkSystemCall(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "utimensat");
}

// POSIX never refuses an open for another one's sake.
UnsharedOpen::UnsharedOpen(const std::filesystem::path&, bool) {}

UnsharedOpen::~UnsharedOpen() {}

bool namesIgnoreCase()
{
    return false;
}

const char* malformedFileName()
{
    return nullptr;
}

std::vector<std::string> systemSpecificAwkwardNames()
{
    // The last two differ in their bytes only: the three-byte form of U+DCFF, and the byte
    // 0xFF that unit stands for when it escapes a byte that is not UTF-8.
    return {"question?mark", "c:leading-drive", "colon:inside", "back\\slash", "star*", "latin1-\xE9-byte",
            "\xED\xB3\xBF-amb", "\xFF-amb"};
}

} // namespace OstrelTest
