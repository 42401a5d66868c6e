// POSIX paths as file: URIs: one root, "/" alone separates, names are bytes.

#include "LocalPathCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelTest {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, FileURIToLocalPath, testing::Values(
    LocalPathCase{"file:///a/b%20c", "/a/b c"},
    LocalPathCase{"file:///", "/"},
    LocalPathCase{"file:/a", "/a"},
    LocalPathCase{"file://localhost/a", "/a"},
    LocalPathCase{"file://LOCALHOST/a", "/a"},
    // Another machine's share keeps its host as a leading "//server", never a local path.
    LocalPathCase{"file://server/share/x", "//server/share/x"},
    LocalPathCase{"file://server", "//server"},
    LocalPathCase{"file:////server/share/x", "//server/share/x"},
    LocalPathCase{"file:///C:/x", "/C:/x"},
    LocalPathCase{"file:///a%2Fb%5Cc", "/a/b\\c"},
    LocalPathCase{"file:///a%00b", std::string("/a\0b", 4)},
    LocalPathCase{"file:///caf%C3%A9", "/caf\xC3\xA9"},
    LocalPathCase{"file:///%E9", "/\xE9"},
    LocalPathCase{"dir/x", "dir/x"}));

INSTANTIATE_TEST_SUITE_P(Posix, LocalPathToFileURI, testing::Values(
    FromLocalPathCase{"/a b", "file:///a%20b"},
    FromLocalPathCase{"/", "file:///"},
    FromLocalPathCase{"/#?%41;@[x]", "file:///%23%3F%2541;@%5Bx%5D"},
    FromLocalPathCase{"/a\\b", "file:///a%5Cb"},
    FromLocalPathCase{"/caf\xC3\xA9", "file:///caf%C3%A9"},
    FromLocalPathCase{"/\xE9", "file:///%E9"},
    FromLocalPathCase{"//srv/x", "file:////srv/x"},
    FromLocalPathCase{"rel/x", "file:rel/x"}));

} // namespace

const std::vector<std::string> kLocalPaths = {
    "/tmp/a b/#?%41;@[x]/c:d/\xE9\xFF/\xF0\x9F\x98\x80",
    "/",
    "//srv/share",
    "//localhost/x",
    "/C:/x",
    "/a\\b",
    "rel/x",
    "c:x",
    "",
    std::string("/a\0b", 4),
};

std::vector<std::string> fileNamesOnlyThisSystemTakes()
{
    // Names that Windows file systems refuse, and bytes that are no UTF-8.
    return {"a?b", "c:x", "...", "a\\b", "\xE9\xFF"};
}

} // namespace OstrelTest
