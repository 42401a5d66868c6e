#include <Kelm/Transcoder.h>
#include <Kelm/URI.h>

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct LocalPathCase {
    const char* uri;
    std::string localPath;
};

std::ostream& operator<<(std::ostream& out, const LocalPathCase& c)
{
    return out << '"' << c.uri << '"';
}

class FileURIToLocalPath : public testing::TestWithParam<LocalPathCase> {};

TEST_P(FileURIToLocalPath, GivesThePlatformsPathDecoded)
{
    EXPECT_EQ(Kelm::URI(GetParam().uri).GetLocalPath(), GetParam().localPath);
}

struct FromLocalPathCase {
    std::string localPath;
    const char* uri;
};

std::ostream& operator<<(std::ostream& out, const FromLocalPathCase& c)
{
    return out << '"' << c.localPath << '"';
}

class LocalPathToFileURI : public testing::TestWithParam<FromLocalPathCase> {};

TEST_P(LocalPathToFileURI, EncodesWhatMustBeEncoded)
{
    EXPECT_EQ(Kelm::URI::FromLocalPath(GetParam().localPath).ToString(false), GetParam().uri);
}

#if defined(_WIN32)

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

#else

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

#endif

// Through the URI's text, as the channel carries it, and back to the same path.
TEST(LocalPathRoundTrip, EveryLocalPathComesBackUnchanged)
{
    for (const std::string& localPath : kLocalPaths) {
        const Kelm::URI uri = Kelm::URI::FromLocalPath(localPath);
        EXPECT_TRUE(uri.HasScheme("file")) << localPath;
        EXPECT_EQ(Kelm::URI(uri.ToString(false)).GetLocalPath(), localPath) << uri.ToString(false);
    }
}

std::filesystem::path nativePath(const std::string& utf8)
{
#if defined(_WIN32)
    return std::filesystem::path(Kelm::Transcoder::asUTF16(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

std::vector<std::string> awkwardFileNames()
{
    std::vector<std::string> names = {"a b#c", "%41;x=1", "@[x]", "caf\xC3\xA9", "\xF0\x9F\x98\x80"};
#if !defined(_WIN32)
    // Names that Windows file systems refuse, and bytes that are no UTF-8.
    for (const char* name : {"a?b", "c:x", "...", "a\\b", "\xE9\xFF"})
        names.push_back(name);
#endif
    return names;
}

// A listed name, encoded as a segment and resolved against its folder's URI, opens the file.
TEST(LocalPathRoundTrip, ResolvedNamesReachTheirFiles)
{
    OstrelTest::TempFolder folder;
    const Kelm::URI folderURI(folder.uri().ToString(false));
    for (const std::string& name : awkwardFileNames()) {
        folder.writeFile(name, "content of " + name);

        Kelm::URI reference(Kelm::URI::EncodePathSegment(name));
        reference.MakeAbsolute(folderURI);
        const std::string localPath = Kelm::URI(reference.ToString(false)).GetLocalPath();
        EXPECT_TRUE(std::filesystem::is_regular_file(nativePath(localPath))) << reference.ToString(false);
        EXPECT_TRUE(std::filesystem::equivalent(nativePath(localPath), folder.path(name))) << localPath;

        const std::string direct = Kelm::URI(folder.uri(name).ToString(false)).GetLocalPath();
        EXPECT_EQ(nativePath(direct), folder.path(name));
    }
}

} // namespace
