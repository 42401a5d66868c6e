#ifndef OSTREL_TESTS_SUPPORT_NATIVEPATH_H
#define OSTREL_TESTS_SUPPORT_NATIVEPATH_H

#include <filesystem>
#include <string>

namespace OstrelTest {

// A path of this system from its UTF-8 text, and back. On Windows a path holds UTF-16 (its
// narrow form is the ANSI code page, not UTF-8); on POSIX it holds the bytes themselves,
// also bytes that are not UTF-8.
std::filesystem::path nativePath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

} // namespace OstrelTest

#endif
