// Win32 paths to POSIX bytes and POSIX names back to UTF-16.
#include "PathConversion.h"

#include <Kelm/Transcoder.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace KelmOstrel {
namespace Posix {

NativePath::NativePath(LPCWSTR path)
{
    if (!path || !*path) {
        failureCode = ERROR_PATH_NOT_FOUND;
        return;
    }
    const std::wstring units(path);
    for (const wchar_t unit : units) {
        if (static_cast<std::uint32_t>(unit) > 0xFFFF) {
            // A wide character that is no UTF-16 unit: the caller did not give UTF-16.
            failureCode = ERROR_INVALID_NAME;
            return;
        }
    }
    bytes = Kelm::Transcoder::asBytes(units);
}

std::size_t NativePath::endWithoutTrailingSeparators() const
{
    std::size_t end = bytes.size();
    while (end > 1 && bytes[end - 1] == '/')
        --end;
    return end;
}

std::size_t NativePath::finalComponentStart(std::size_t end) const
{
    std::size_t start = end;
    while (start > 0 && bytes[start - 1] != '/')
        --start;
    return start;
}

std::string NativePath::finalComponent() const
{
    const std::size_t end = endWithoutTrailingSeparators();
    const std::size_t start = finalComponentStart(end);
    return bytes.substr(start, end - start);
}

bool NativePath::namesHiddenFile() const
{
    const std::size_t end = endWithoutTrailingSeparators();
    const std::size_t start = finalComponentStart(end);
    const std::size_t size = end - start;
    const bool isDotOrDotDot = size == 1 || (size == 2 && bytes[start + 1] == '.');
    return size > 0 && bytes[start] == '.' && !isDotOrDotDot;
}

std::string NativePath::parentDirectory() const
{
    const std::size_t end = finalComponentStart(endWithoutTrailingSeparators());
    if (end == 0)
        return ".";
    // Keep the separator for the root itself, drop it otherwise.
    return bytes.substr(0, end == 1 ? 1 : end - 1);
}

bool NativePath::parentIsDirectory() const
{
    struct stat status;
    return ::stat(parentDirectory().c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool NativePath::parentIsSameDirectoryAs(const NativePath& other) const
{
    struct stat mine, theirs;
    return ::stat(parentDirectory().c_str(), &mine) == 0 && ::stat(other.parentDirectory().c_str(), &theirs) == 0
        && mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool NativePath::withoutTrailingSeparatorsIsNonDirectory() const
{
    const std::size_t end = endWithoutTrailingSeparators();
    if (end == bytes.size())
        return false;
    // Only failure paths ask, so a copy of the shorter path is cheap enough.
    struct stat status;
    return ::stat(bytes.substr(0, end).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::wstring win32Name(const char* nativeName)
{
    return Kelm::Transcoder::asUTF16(nativeName);
}

bool isHiddenName(const char* name)
{
    return name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace Posix
} // namespace KelmOstrel
