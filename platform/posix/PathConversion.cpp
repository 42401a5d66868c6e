// Win32 paths to POSIX bytes and POSIX names back to UTF-16.
#include "PathConversion.h"

#include <Kelm/Transcoder.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace KelmOstrel {
namespace Posix {

namespace {

bool isSegment(const std::string& path, std::size_t start, std::size_t end, const char* text)
{
    return path.compare(start, end - start, text) == 0;
}

// Drops the last name of `output`, and the separator before it unless that is the root.
void removeLastName(std::string& output, bool absolute)
{
    const std::size_t separator = output.rfind('/');
    if (separator == std::string::npos)
        output.clear();
    else
        output.erase(absolute && separator == 0 ? 1 : separator);
}

// Win32 takes the dot segments out of a path's text before it looks at the disk, and so
// does the layer, so that one spelling reaches one object on both systems: "link/../x" is
// the "x" beside the link wherever the link leads, "missing/../x" and "file/../x" are "x",
// and ".." at the root stays at the root. Runs of separators count as one. A trailing
// separator stays, but a final "." or ".." leaves none: "dir/." is "dir", "dir/./" is
// "dir/". A relative path keeps the ".." it starts with: the kernel takes them from the
// current folder, whose text has no links, as Win32 takes them from the current folder's
// text. A leading "//" is the root, as Linux reads it: POSIX has no UNC paths.
std::string withoutDotSegments(const std::string& path)
{
    const bool absolute = path[0] == '/';
    std::string output = absolute ? "/" : "";
    // The names of `output` that a ".." may remove: not the ".." a relative path starts with.
    std::size_t removableNames = 0;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end == start || isSegment(path, start, end, ".")) {
            // An empty segment or ".": nothing to add.
        } else if (isSegment(path, start, end, "..") && removableNames > 0) {
            removeLastName(output, absolute);
            --removableNames;
        } else if (isSegment(path, start, end, "..") && absolute) {
            // Above the root is the root.
        } else {
            if (!output.empty() && output.back() != '/')
                output += '/';
            output.append(path, start, end - start);
            if (!isSegment(path, start, end, ".."))
                ++removableNames;
        }
        start = end + 1;
    }
    if (output.empty())
        output = ".";
    if (path.back() == '/' && output.back() != '/')
        output += '/';
    return output;
}

constexpr char kHeldDescriptors[] = "/proc/self/fd/";

// Where the name below a held descriptor starts in a path without dot segments, and the
// descriptor; 0 when the path is no such name. The number is read as the kernel reads the
// entries of /proc/self/fd: decimal, without leading zeros. Whether it is open is not asked
// here: a call through a descriptor that is not open fails, and NativePath::failedCallErrno
// tells that failure as the /proc path's.
std::size_t nameBelowHeldDescriptor(const std::string& path, int& descriptor)
{
    const std::size_t prefix = sizeof kHeldDescriptors - 1;
    if (path.compare(0, prefix, kHeldDescriptors) != 0)
        return 0;
    std::size_t index = prefix;
    long long number = 0;
    while (index < path.size() && path[index] >= '0' && path[index] <= '9' && number <= INT_MAX) {
        number = number * 10 + (path[index] - '0');
        ++index;
    }
    const std::size_t digits = index - prefix;
    if (digits == 0 || number > INT_MAX || (digits > 1 && path[prefix] == '0'))
        return 0;
    if (index + 1 >= path.size() || path[index] != '/')
        return 0;
    descriptor = static_cast<int>(number);
    return index + 1;
}

} // namespace

NativePath::NativePath(LPCWSTR path) : heldDirectory(AT_FDCWD)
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
    bytes = withoutDotSegments(Kelm::Transcoder::asBytes(units));
    relativeStart = nameBelowHeldDescriptor(bytes, heldDirectory);
}

int NativePath::failedCallErrno(int errorNumber) const
{
    // Asked only on failure, so a path costs no call to prove its descriptor open. A network
    // file system may say EBADF itself (a server that lost its handle): that stays EBADF.
    const bool heldIsClosed =
        errorNumber == EBADF && heldDirectory != AT_FDCWD && ::fcntl(heldDirectory, F_GETFD) < 0;
    return heldIsClosed ? ENOENT : errorNumber;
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
    // Strictly, so that a name holding the three-byte form of an escape unit is not read as
    // the name holding the byte that unit escapes: each name goes back to its own bytes.
    return Kelm::Transcoder::fromBytes(nativeName);
}

bool isHiddenName(const char* name)
{
    return name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace Posix
} // namespace KelmOstrel
