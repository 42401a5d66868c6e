#ifndef OSTREL_HOST_SYSTEM_LOCALPATH_H
#define OSTREL_HOST_SYSTEM_LOCALPATH_H

#include <filesystem>
#include <string>

namespace OstrelClient {

// Local paths as the host's own file calls take them, and their UTF-8 text as the core
// library takes it (Kelm::URI::FromLocalPath, GetLocalPath). Both directions are lossless:
// on POSIX a byte that is not UTF-8 travels as the core library's U+DC00 + byte.
std::filesystem::path localPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

// Whether the names of this system are bytes (POSIX), so that U+DC80..U+DCFF in a name's
// text stands for a byte that is not UTF-8 and any other surrogate's three-byte form for
// those three bytes; otherwise (Windows) names are UTF-16 and each is one unit.
bool namesAreBytes();

// The characters that separate the names of a local path: "/", and on Windows also "\\".
const char* localPathSeparators();

// Whether the text is a path of a network share as a person types it: "\\server\share\x" or
// "//server/share/x" on Windows. On POSIX a leading "//" is part of an ordinary path.
bool isSharePath(const std::string& text);

// Whether the text starts in one of Windows's own name spaces ("\\?\x", "\\.\x", "\??\x"),
// which name devices and unparsed paths rather than a drive or a share. Never on POSIX.
bool isSystemNameSpacePath(const std::string& text);

// Whether the text is the path of a root, which no folder holds: "/" on POSIX; a drive
// ("C:\", "C:") or a share ("\\server\share") on Windows, trailing separators or not.
bool isRootPath(const std::string& text);

// A key under which the names that some file system may take as one meet: upper case and
// without trailing dots and spaces, as Windows and a case-blind share compare names. Names
// with one key are only candidates: the folder itself says whether it takes them as one.
std::string nameFoldKey(const std::string& utf8Name);

// The path made absolute and without dot segments or a trailing separator (a root keeps
// its own), as the system reads it: a share's path stays one on Windows.
std::filesystem::path absoluteLocalPath(const std::filesystem::path& path);

// Whether two local paths name the same place by their text, after making them absolute and
// normal (letter case ignored on Windows): the guard against copying a file onto itself.
bool sameLocalPath(const std::filesystem::path& first, const std::filesystem::path& second);
// Whether `inner` is `outer` or lies below it, by the same rules.
bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

} // namespace OstrelClient

#endif
