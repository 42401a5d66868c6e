// Test helpers by POSIX means.
#include "Win32LayerFixture.h"
#include "support/SystemCall.h"

#include <Kelm/Transcoder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OstrelTest {

namespace {

// A FILETIME counts steps of 100 nanoseconds from the start of 1601, a timespec seconds and
// nanoseconds from the start of 1970.
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600;

} // namespace

const bool kPosixLayer = true;
const wchar_t kWin32Separator = L'/';

std::wstring win32Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF16(path.string());
}

void setLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; tv_sec is ignored with this value.
    times[0].tv_nsec = UTIME_OMIT;
    // For 116444736010000005 the division gives 11644473601, so 1 second after 1970 began; the
    // remainder 5 becomes 500 nanoseconds below.
    times[1].tv_sec = static_cast<time_t>(fileTime / kFileTimeTicksPerSecond - kSecondsFrom1601To1970);
    times[1].tv_nsec = static_cast<long>(fileTime % kFileTimeTicksPerSecond * 100);
    checkSystemCall(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "utimensat");
}

std::optional<std::filesystem::path> folderOnAnotherFileSystem(const std::filesystem::path& beside)
{
    const std::filesystem::path shm = "/dev/shm";
    // Differing device numbers show that the two folders lie on different file systems. The
    // conditions run left to right, so neither status is read unless its stat succeeded.
    struct stat nearStatus, shmStatus;
    if (::stat(beside.c_str(), &nearStatus) != 0 || ::stat(shm.c_str(), &shmStatus) != 0
        || !S_ISDIR(shmStatus.st_mode) || shmStatus.st_dev == nearStatus.st_dev || ::access(shm.c_str(), W_OK) != 0)
        return std::nullopt;
    return shm;
}

std::optional<std::wstring> fullDevicePath()
{
    struct stat status;
    // The type is checked too, so that an ordinary file of that name is not taken for the device.
    if (::stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    return std::wstring(L"/dev/full");
}

std::optional<std::string> makeListableButNotSearchable(const std::filesystem::path& temp,
                                                        const std::filesystem::path& folder)
{
    if (::geteuid() != 0)
        return std::string("an unprivileged user is made by root dropping to nobody; this process is not root");
    // Others need the execute bit on the outer folder to get as far as the inner one. There 0744
    // gives them only the read bit: they can list names, but without the execute bit cannot reach
    // the entries.
    checkSystemCall(::chmod(temp.c_str(), 0755) == 0, "chmod");
    checkSystemCall(::chmod(folder.c_str(), 0744) == 0, "chmod");
    return std::nullopt;
}

} // namespace OstrelTest
