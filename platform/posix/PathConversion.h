#ifndef OSTREL_PLATFORM_POSIX_PATHCONVERSION_H
#define OSTREL_PLATFORM_POSIX_PATHCONVERSION_H

#include <platform/Win32Api.h>

#include <cstddef>
#include <string>

namespace KelmOstrel {
namespace Posix {

// The POSIX name, in bytes, that a Win32 path of UTF-16 units stands for. Valid UTF-16
// becomes UTF-8; an unpaired unit U+DC80..U+DCFF is the escape of the byte 0x80..0xFF that
// was not UTF-8 in a name we listed, and becomes that byte again; any other unpaired
// surrogate takes its three-byte form, which reads back as the same unit. '/' is the only
// separator: a backslash is an ordinary character in POSIX names. Every call of the layer
// takes its paths through here, so the "." and ".." segments go from the text here, once,
// by Win32's rules (PathConversion.cpp), before any system call sees the path.
class NativePath {
public:
    explicit NativePath(LPCWSTR path);
    NativePath(const NativePath&) = delete;
    NativePath& operator=(const NativePath&) = delete;

    // False when the text names nothing: null or empty (ERROR_PATH_NOT_FOUND), or holding a
    // unit that is not UTF-16 (ERROR_INVALID_NAME). failure() is then the code to report.
    bool isValid() const { return failureCode == NO_ERROR; }
    DWORD failure() const { return failureCode; }

    const char* c_str() const { return bytes.c_str(); }
    std::size_t size() const { return bytes.size(); }

    // The directory descriptor and the path relative to it that the *at calls take. A path
    // below a descriptor this process holds ("/proc/self/fd/N/name", as walks name what lies
    // in a folder they hold) is taken relative to that descriptor: it reaches the same object
    // without the kernel walking /proc for every call. Any other path is taken as it stands
    // (AT_FDCWD). The descriptor is not checked first: where it is not open, the *at call
    // fails, and failedCallErrno says how.
    int directoryFd() const { return heldDirectory; }
    const char* relativePath() const { return bytes.c_str() + relativeStart; }
    // The errno that a failed call on directoryFd() and relativePath() stands for, for every
    // caller to read right after the call: a held descriptor that is not open fails the call
    // with EBADF, where the /proc path finds no entry for it (ENOENT), and the caller goes on
    // as for that. Any other errno is itself.
    int failedCallErrno(int errorNumber) const;

    bool endsWithSeparator() const { return !bytes.empty() && bytes.back() == '/'; }
    // The last component, trailing separators not counted.
    std::string finalComponent() const;
    // Whether the last component names a dot-file.
    bool namesHiddenFile() const;
    // Whether the directory holding the last component exists, trailing separators not counted.
    bool parentIsDirectory() const;
    // Whether the directories holding the last components of both paths are one directory.
    bool parentIsSameDirectoryAs(const NativePath& other) const;
    // Whether the path without its trailing separators names an object that is no directory.
    bool withoutTrailingSeparatorsIsNonDirectory() const;

private:
    // Index one past the end of the path once trailing separators are dropped; "/" keeps its own.
    std::size_t endWithoutTrailingSeparators() const;
    std::string parentDirectory() const;
    std::size_t finalComponentStart(std::size_t end) const;

    std::string bytes;
    DWORD failureCode = NO_ERROR;
    int heldDirectory;
    std::size_t relativeStart = 0;
};

// A name read from the file system in UTF-16, bytes that are not UTF-8 escaped as
// U+DC80..U+DCFF; NativePath turns it back into the same bytes.
std::wstring win32Name(const char* nativeName);

// A dot-file's name starts with '.', but "." and ".." are no dot-files.
bool isHiddenName(const char* name);

} // namespace Posix
} // namespace KelmOstrel

#endif
