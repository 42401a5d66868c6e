/*
 * Checks the conversion between local paths and file: URIs in both directions. The two
 * parameterised suites take their cases from the source for the system being built, which also
 * supplies kLocalPaths and the extra file names. The round trips print each URI and parse it anew,
 * so a change made by encoding or decoding shows in the path.
 */
#include "LocalPathCases.h"

#include <Kelm/URI.h>

#include "support/NativePath.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace OstrelTest {
namespace {

TEST_P(FileURIToLocalPath, GivesThePlatformsPathDecoded)
{
    EXPECT_EQ(Kelm::URI(GetParam().uri).GetLocalPath(), GetParam().localPath);
}

TEST_P(LocalPathToFileURI, EncodesWhatMustBeEncoded)
{
    EXPECT_EQ(Kelm::URI::FromLocalPath(GetParam().localPath).ToString(false), GetParam().uri);
}

// Through the URI's text, as the channel carries it, and back to the same path.
TEST(LocalPathRoundTrip, EveryLocalPathComesBackUnchanged)
{
    for (const std::string& localPath : kLocalPaths) {
        const Kelm::URI uri = Kelm::URI::FromLocalPath(localPath);
        EXPECT_TRUE(uri.HasScheme("file")) << localPath;
        EXPECT_EQ(Kelm::URI(uri.ToString(false)).GetLocalPath(), localPath) << uri.ToString(false);
    }
}

// Starts with names for every system and adds this system's own. "%41;x=1" would come back as
// "A;x=1" if its percent sign were not encoded.
std::vector<std::string> awkwardFileNames()
{
    std::vector<std::string> names = {"a b#c", "%41;x=1", "@[x]", "caf\xC3\xA9", "\xF0\x9F\x98\x80"};
    for (const std::string& name : fileNamesOnlyThisSystemTakes())
        names.push_back(name);
    return names;
}

// A listed name, encoded as a segment and resolved against its folder's URI, opens the file.
TEST(LocalPathRoundTrip, ResolvedNamesReachTheirFiles)
{
    TempFolder folder;
    const Kelm::URI folderURI(folder.uri().ToString(false));
    for (const std::string& name : awkwardFileNames()) {
        folder.writeFile(name, "content of " + name);

        Kelm::URI reference(Kelm::URI::EncodePathSegment(name));
        // Resolution replaces whatever follows the last slash of the base, so the folder's URI has
        // to end in one for the name to land inside it.
        reference.MakeAbsolute(folderURI);
        const std::string localPath = Kelm::URI(reference.ToString(false)).GetLocalPath();
        EXPECT_TRUE(std::filesystem::is_regular_file(nativePath(localPath))) << reference.ToString(false);
        EXPECT_TRUE(std::filesystem::equivalent(nativePath(localPath), folder.path(name))) << localPath;

        const std::string direct = Kelm::URI(folder.uri(name).ToString(false)).GetLocalPath();
        EXPECT_EQ(nativePath(direct), folder.path(name));
    }
}

} // namespace
} // namespace OstrelTest
