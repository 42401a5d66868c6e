// How the LAN processor turns a host's URI into a local path, and what it refuses.

#include "ResolveLocalPathCases.h"

#include <OstrelLAN/OstrelException.h>
#include <Kelm/Transcoder.h>
#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using KelmOstrel::OstrelException;
using namespace OstrelTest;

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::wstring localPathIn(const TempFolder& folder, const std::string& relative)
{
    std::filesystem::path path = folder.path(relative);
    path.make_preferred();
    return Kelm::Transcoder::asUTF16(TempFolder::utf8(path));
}

const ResolutionCase kResolutionCases[] = {
    {"AbsoluteFileUri", "{folder}a.txt", "a.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"SchemeIsMatchedWithoutCase", "{FOLDER}a.txt", "a.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"RelativeNameIsTakenInTheWorkingDirectory", "a.txt", "a.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"RelativePathWithDotSegments", "sub/../sub/./b.txt", "sub/b.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"PercentEncodingIsDecoded", "with%20space.txt", "with space.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"EmptyQueryAndFragmentAreNoParts", "a.txt?#", "a.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    {"WebUriIsRefused", "http://example.invalid/a.txt", nullptr, KelmOstrel::INVALID_ARGUMENT, "", kSchemeRefused},
    {"WebUriInCapitalsIsRefused", "HTTP://example.invalid/a.txt", nullptr, KelmOstrel::INVALID_ARGUMENT, "",
     kSchemeRefused},
    {"MailUriIsRefused", "mailto:someone@example.invalid", nullptr, KelmOstrel::INVALID_ARGUMENT, "",
     kSchemeRefused},
    {"QueryIsRefused", "a.txt?x=1", nullptr, KelmOstrel::INVALID_ARGUMENT, "", kQueryRefused},
    {"FragmentIsRefused", "a.txt#part", nullptr, KelmOstrel::INVALID_ARGUMENT, "", kQueryRefused},
    {"FragmentIsRefusedBehindAnEmptyQuery", "a.txt?#part", nullptr, KelmOstrel::INVALID_ARGUMENT, "",
     kQueryRefused},
    {"QueryIsRefusedBeforeAnEmptyFragment", "a.txt?x#", nullptr, KelmOstrel::INVALID_ARGUMENT, "", kQueryRefused},
    {"AbsoluteUriWithQueryIsRefused", "{folder}a.txt?x", nullptr, KelmOstrel::INVALID_ARGUMENT, "", kQueryRefused},
    {"EncodedNulIsRefused", "a%00b.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_CONTAINS_NUL",
     "LAN paths cannot contain NUL characters."},
    {"EncodedNulAtTheEndIsRefused", "a.txt%00", nullptr, KelmOstrel::INVALID_PATH, "PATH_CONTAINS_NUL",
     "LAN paths cannot contain NUL characters."},
    {"EncodedSlashIsRefused", "..%2Fa.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_SEGMENT_NOT_A_NAME",
     kSegmentRefused},
    {"EncodedDotSegmentIsRefused", "sub/%2E%2E/a.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_SEGMENT_NOT_A_NAME",
     kSegmentRefused},
    {"EncodedSingleDotIsRefused", "%2e/a.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_SEGMENT_NOT_A_NAME",
     kSegmentRefused},
    {"DotsInsideANameAreAName", "a%2E.txt", "a..txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
    // With a scheme nothing resolves these against the working directory: the system would
    // take them relative to the process's current folder.
    {"FileUriWithARelativeNameIsRefused", "file:planted.txt", nullptr, KelmOstrel::INVALID_PATH,
     "PATH_NOT_ABSOLUTE", kRelativePathRefused},
    {"FileUriOfTheCurrentFolderIsRefused", "file:.", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
     kRelativePathRefused},
    {"FileUriWithARelativePathIsRefused", "FILE:sub/x", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
     kRelativePathRefused},
    {"FileUriWithNoPathIsRefused", "file:", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
     kRelativePathRefused},
    // An empty authority or "localhost" with no path gives the empty local path, which the
    // system takes as the process's current folder.
    {"FileUriWithAnEmptyAuthorityAndNoPathIsRefused", "file://", nullptr, KelmOstrel::INVALID_PATH,
     "PATH_NOT_ABSOLUTE", kRelativePathRefused},
    {"FileUriOfTheLocalHostWithNoPathIsRefused", "file://LocalHost", nullptr, KelmOstrel::INVALID_PATH,
     "PATH_NOT_ABSOLUTE", kRelativePathRefused},
    {"UnknownSchemeWithARelativeNameIsRefused", "unknown:a.txt", nullptr, KelmOstrel::INVALID_PATH,
     "PATH_NOT_ABSOLUTE", kRelativePathRefused},
    {"DriveRelativePathIsRefused", "file:C:x", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
     kRelativePathRefused},
};

std::vector<ResolutionCase> allResolutionCases()
{
    std::vector<ResolutionCase> cases(std::begin(kResolutionCases), std::end(kResolutionCases));
    for (const ResolutionCase& c : systemResolutionCases())
        cases.push_back(c);
    return cases;
}

class ResolveLocalPathTest : public OstrelTest::ProcessorFixture,
                             public ::testing::WithParamInterface<ResolutionCase> {
protected:
    std::string expand(const char* reference) const
    {
        std::string folderText = folder.uri().ToString(false);
        std::string shouted = "FILE" + folderText.substr(4);
        return replaceAll(replaceAll(reference, "{folder}", folderText), "{FOLDER}", shouted);
    }
};

TEST_P(ResolveLocalPathTest, ResolvesOrRefuses)
{
    const ResolutionCase& c = GetParam();
    const std::string reference = expand(c.reference);
    Kelm::URI location(reference);

    if (c.resolvesTo) {
        const KelmOstrel::ResolvedLocation resolved = processor->resolveLocalPath(location);
        EXPECT_EQ(resolved.path, localPathIn(folder, c.resolvesTo));
        Kelm::URI absolute(reference);
        if (!absolute.IsAbsolute())
            absolute.MakeAbsolute(folder.uri());
        EXPECT_TRUE(resolved.uri.IsAbsolute()) << "the URI comes back resolved";
        EXPECT_EQ(resolved.uri.ToString(false), absolute.ToString(false));
        return;
    }
    try {
        processor->resolveLocalPath(location);
        FAIL() << reference << " was accepted";
    } catch (const OstrelException& e) {
        EXPECT_EQ(e.category, c.category);
        EXPECT_STREQ(e.errorName, c.errorName);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.systemErrorCode, 0);
        // The scheme is judged before resolution; everything later carries the absolute copy.
        Kelm::URI expected(reference);
        if (std::string(c.message) != kSchemeRefused && !expected.IsAbsolute())
            expected.MakeAbsolute(folder.uri());
        EXPECT_EQ(e.uri.ToString(false), expected.ToString(false));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResolveLocalPathTest, ::testing::ValuesIn(allResolutionCases()),
                         [](const ::testing::TestParamInfo<ResolutionCase>& info) {
                             return std::string(info.param.behaviour);
                         });

TEST_F(ResolveLocalPathLimits, UnknownSchemePassesTheSchemeRule)
{
    Kelm::URI location("unknown:" + folder.uri().GetPath() + "a.txt");
    EXPECT_EQ(processor->resolveLocalPath(location).path, localPathIn(folder, "a.txt"));
}

// The host is judged decoded, as the local path is made from it: a spelling of "localhost"
// with escapes is this machine, in every build.
TEST_F(ResolveLocalPathLimits, EscapedLocalHostIsThisMachine)
{
    for (const char* host : {"local%68ost", "%4C%4F%43%41%4C%48%4F%53%54"}) {
        SCOPED_TRACE(host);
        Kelm::URI location("file://" + std::string(host) + folder.uri().GetPath() + "a.txt");
        EXPECT_EQ(processor->resolveLocalPath(location).path, localPathIn(folder, "a.txt"));
    }
}

// Refused whatever exists in the process's current folder, so before the file system is asked.
TEST_F(ResolveLocalPathLimits, ConnectingOrMovingToARelativeFileUriIsRefused)
{
    folder.makeDirectory("sub");
    const std::filesystem::path processFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const char* reference : {"file:.", "file:sub", "file://"}) {
        SCOPED_TRACE(reference);
        for (bool connecting : {true, false}) {
            try {
                if (connecting)
                    processor->OpenConnection(Kelm::URI(reference), nullptr, false);
                else
                    processor->ChDir(Kelm::URI(reference), nullptr, false);
                ADD_FAILURE() << "accepted";
            } catch (const OstrelException& e) {
                EXPECT_EQ(e.category, KelmOstrel::INVALID_PATH);
                EXPECT_STREQ(e.errorName, "PATH_NOT_ABSOLUTE");
            }
        }
    }
    std::filesystem::current_path(processFolder);
    Kelm::URI directory;
    processor->GetCWD(directory, nullptr, false);
    EXPECT_EQ(directory.ToString(false), folder.uri().ToString(false));
}

// U+1F600, outside the Basic Multilingual Plane: two UTF-16 units, four UTF-8 bytes.
const std::string kOutsideTheBmp = "\xF0\x9F\x98\x80";

TEST_F(ResolveLocalPathLimits, PathsShorterThan260UnitsPassAndLongerAreRefused)
{
    // The folder's own path and the separator before the name.
    const std::size_t prefixUnits = localPathIn(folder, "x").size() - 1;
    ASSERT_LT(prefixUnits + 4, 259u);
    const std::size_t nameUnits259 = 259 - prefixUnits;

    struct Boundary {
        std::string name;
        bool accepted;
    };
    const Boundary boundaries[] = {
        {std::string(nameUnits259, 'a'), true},
        {std::string(nameUnits259 + 1, 'a'), false},
        {std::string(nameUnits259 - 2, 'a') + kOutsideTheBmp, true},
        // 259 characters, but 260 units: the character outside the plane counts twice.
        {std::string(nameUnits259 - 1, 'a') + kOutsideTheBmp, false},
    };
    for (const Boundary& b : boundaries) {
        const std::string encoded = Kelm::URI::EncodePathSegment(b.name);
        Kelm::URI location(encoded);
        SCOPED_TRACE(encoded);
        if (b.accepted) {
            EXPECT_EQ(processor->resolveLocalPath(location).path.size(), 259u);
            continue;
        }
        try {
            processor->resolveLocalPath(location);
            ADD_FAILURE() << "a path of 260 units was accepted";
        } catch (const OstrelException& e) {
            EXPECT_EQ(e.category, KelmOstrel::INVALID_PATH);
            EXPECT_STREQ(e.errorName, "PATH_TOO_LONG");
            EXPECT_EQ(e.message, "");
            EXPECT_EQ(e.systemMessage, "");
            EXPECT_EQ(e.protocolErrorCode, 0);
            EXPECT_EQ(e.systemErrorCode, 0);
            EXPECT_EQ(e.uri.ToString(false), folder.uri().ToString(false) + encoded);
        }
    }
}

// Every refusal that names a location with credentials shows it without them.
TEST_F(ResolveLocalPathLimits, RefusalsNeverShowCredentials)
{
    Kelm::URI withCredentials = folder.uri();
    withCredentials.SetUsername("alice");
    withCredentials.SetPassword("s3cret");
    const std::string base = withCredentials.ToString(false);
    const std::string references[] = {
        base + std::string(300, 'a'),
        base + "a%00b",
        base + "a.txt?x",
        "http://alice:s3cret@example.invalid/a.txt",
    };
    for (const std::string& reference : references) {
        SCOPED_TRACE(reference);
        Kelm::URI location(reference);
        try {
            processor->resolveLocalPath(location);
            ADD_FAILURE() << "accepted";
        } catch (const OstrelException& e) {
            EXPECT_EQ(e.uri.GetUsername(), "");
            EXPECT_EQ(e.uri.GetPassword(), "");
            EXPECT_EQ(e.uri.ToString(false).find("s3cret"), std::string::npos);
            EXPECT_EQ(e.message.find("s3cret"), std::string::npos);
        }
    }
}

} // namespace
