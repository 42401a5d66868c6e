// Windows paths as file: URIs: drive letters, shares, name spaces, backslashes.

#include "LocalPathCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelTest {
namespace {

INSTANTIATE_TEST_SUITE_P(Windows, FileURIToLocalPath, testing::Values(
    LocalPathCase{"file:///C:/a/b%20c", "C:\\a\\b c"},
    LocalPathCase{"file:///C:/", "C:\\"},
    LocalPathCase{"file:///C:", "C:"},
    LocalPathCase{"file:/C:/x", "C:\\x"},
    LocalPathCase{"file:C:/x", "C:\\x"},
    LocalPathCase{"file://localhost/C:/x", "C:\\x"},
    LocalPathCase{"file://LocalHost/C:/x", "C:\\x"},
    LocalPathCase{"file:///c|/x", "c:\\x"},
    LocalPathCase{"file:C:x", "C:x"},
    LocalPathCase{"file:///C:x", "\\C:x"},
    LocalPathCase{"file://server/share/x%20y", "\\\\server\\share\\x y"},
    LocalPathCase{"file://server", "\\\\server"},
    LocalPathCase{"file:////server/share/x", "\\\\server\\share\\x"},
    LocalPathCase{"file://%3F/C:/x", "\\\\?\\C:\\x"},
    LocalPathCase{"file:///C:/a%2Fb%5Cc", "C:\\a/b\\c"},
    LocalPathCase{"file:///C:/a%00b", std::string("C:\\a\0b", 6)},
    LocalPathCase{"file:///C:/caf%C3%A9", "C:\\caf\xC3\xA9"},
    LocalPathCase{"file:///C:/%E9", "C:\\\xE9"},
    LocalPathCase{"file:///a/b", "\\a\\b"},
    LocalPathCase{"dir/x", "dir\\x"}));

INSTANTIATE_TEST_SUITE_P(Windows, LocalPathToFileURI, testing::Values(
    FromLocalPathCase{"C:\\a b", "file:///C:/a%20b"},
    FromLocalPathCase{"C:\\", "file:///C:/"},
    FromLocalPathCase{"C:/a/b", "file:///C:/a/b"},
    FromLocalPathCase{"C:\\#?%41;@[x]", "file:///C:/%23%3F%2541;@%5Bx%5D"},
    FromLocalPathCase{"C:\\caf\xC3\xA9", "file:///C:/caf%C3%A9"},
    FromLocalPathCase{"C:x", "file:C:x"},
    FromLocalPathCase{"\\\\srv\\share\\x", "file://srv/share/x"},
    FromLocalPathCase{"\\\\localhost\\share\\x", "file:////localhost/share/x"},
    FromLocalPathCase{"\\\\?\\C:\\x", "file://%3F/C:/x"},
    FromLocalPathCase{"\\root\\x", "file:///root/x"},
    FromLocalPathCase{"rel\\x", "file:rel/x"}));

} // namespace

// Each of these comes back byte for byte; forward slashes would come back as backslashes.
const std::vector<std::string> kLocalPaths = {
    "C:\\a b\\#?%41;@[x]\\c:d\\\xE9\xFF\\\xF0\x9F\x98\x80",
    "C:\\",
    "c:\\x",
    "C:x",
    "C:",
    "\\\\srv\\share\\x y",
    "\\\\srv",
    "\\\\localhost\\share\\x",
    "\\\\\\share",
    "\\\\?\\C:\\x",
    "\\\\.\\pipe\\p",
    "\\root\\x",
    "\\C:x",
    "rel\\x",
    "",
    std::string("C:\\a\0b", 6),
};

std::vector<std::string> fileNamesOnlyThisSystemTakes()
{
    // The names listed in awkwardFileNames are then the whole list on Windows.
    return {};
}

} // namespace OstrelTest
