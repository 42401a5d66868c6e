#include "host/system/HeldPathPosix.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>

namespace OstrelClient {

namespace {

const std::string kHeldPrefix = "/proc/self/fd/";

// The process's own /proc/self/fd, opened once; -1 when it cannot be. A child made by fork
// would reach its parent's descriptors through it, so the child forgets it.
std::atomic<int> descriptorFolder{-2};
std::once_flag forkHandlerInstalled;

void forgetInChild()
{
    const int inherited = descriptorFolder.exchange(-2);
    if (inherited >= 0)
        ::close(inherited);
}

int heldDescriptorFolder()
{
    std::call_once(forkHandlerInstalled, [] { ::pthread_atfork(nullptr, nullptr, forgetInChild); });
    int folder = descriptorFolder.load();
    if (folder != -2)
        return folder;
    const int opened = ::open(kHeldPrefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int expected = -2;
    if (descriptorFolder.compare_exchange_strong(expected, opened < 0 ? -1 : opened))
        return opened < 0 ? -1 : opened;
    // Another thread opened it first.
    if (opened >= 0)
        ::close(opened);
    return expected;
}

} // namespace

AtPath atPath(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    if (text.compare(0, kHeldPrefix.size(), kHeldPrefix) != 0)
        return AtPath{AT_FDCWD, text};
    std::string::size_type end = kHeldPrefix.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    const std::string number = text.substr(kHeldPrefix.size(), end - kHeldPrefix.size());
    // A descriptor's number has at most 9 digits here, and no leading zero.
    if (number.empty() || number.size() > 9 || (number.size() > 1 && number[0] == '0'))
        return AtPath{AT_FDCWD, text};
    if (end == text.size()) {
        const int folder = heldDescriptorFolder();
        return folder < 0 ? AtPath{AT_FDCWD, text} : AtPath{folder, number};
    }
    // "/proc/self/fd/N/" names the folder itself, and "/proc/self/fd/N//x" would be taken
    // for the absolute "/x": only the path reaches them as written.
    if (text[end] != '/' || end + 1 == text.size() || text[end + 1] == '/')
        return AtPath{AT_FDCWD, text};
    return AtPath{std::stoi(number), text.substr(end + 1)};
}

} // namespace OstrelClient
