// Win32 paths to POSIX bytes and POSIX names back to UTF-16.
#include "PathConversion.h"

#include <Kelm/Transcoder.h>

#include <sys/stat.h>

#include <cstring>

namespace KelmOstrel {
namespace Posix {

namespace {

constexpr std::uint32_t kHighSurrogateFirst = 0xD800;
constexpr std::uint32_t kLowSurrogateFirst = 0xDC00;
constexpr std::uint32_t kLowSurrogateLast = 0xDFFF;
constexpr std::uint32_t kByteEscapeFirst = 0xDC80;
constexpr std::uint32_t kByteEscapeLast = 0xDCFF;

bool isHighSurrogate(std::uint32_t unit)
{
    return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}

bool isLowSurrogate(std::uint32_t unit)
{
    return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}

} // namespace

NativePath::NativePath(LPCWSTR path) : bytes(inlineBytes)
{
    inlineBytes[0] = '\0';
    if (!path || !*path) {
        failureCode = ERROR_PATH_NOT_FOUND;
        return;
    }
    for (const wchar_t* unit = path; *unit; ++unit) {
        std::uint32_t codePoint = static_cast<std::uint32_t>(*unit);
        if (codePoint > 0xFFFF) {
            // A wide character that is no UTF-16 unit: the caller did not give UTF-16.
            failureCode = ERROR_INVALID_NAME;
            return;
        }
        if (isHighSurrogate(codePoint) && isLowSurrogate(static_cast<std::uint32_t>(unit[1]))) {
            codePoint = 0x10000 + ((codePoint - kHighSurrogateFirst) << 10)
                + (static_cast<std::uint32_t>(unit[1]) - kLowSurrogateFirst);
            ++unit;
        } else if (codePoint >= kByteEscapeFirst && codePoint <= kByteEscapeLast) {
            append(static_cast<char>(codePoint - kLowSurrogateFirst));
            continue;
        }
        if (codePoint < 0x80) {
            append(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            append(static_cast<char>(0xC0 | (codePoint >> 6)));
            append(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            append(static_cast<char>(0xE0 | (codePoint >> 12)));
            append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            append(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            append(static_cast<char>(0xF0 | (codePoint >> 18)));
            append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            append(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
}

void NativePath::append(char byte)
{
    if (bytes == inlineBytes && length + 1 < kInlineCapacity) {
        inlineBytes[length++] = byte;
        inlineBytes[length] = '\0';
        return;
    }
    if (bytes == inlineBytes)
        longBytes.assign(inlineBytes, length);
    longBytes.push_back(byte);
    bytes = &longBytes[0];
    ++length;
}

std::size_t NativePath::endWithoutTrailingSeparators() const
{
    std::size_t end = length;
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
    return std::string(bytes + start, end - start);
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
    return std::string(bytes, end == 1 ? 1 : end - 1);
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
    if (end == length)
        return false;
    // Only failure paths ask, so a copy of the shorter path is cheap enough.
    struct stat status;
    return ::stat(std::string(bytes, end).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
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
