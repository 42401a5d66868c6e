// Hostile URIs given to every kind of operation: an error that says what it is about, never
// a crash, never a credential shown back, and never a file touched other than the one the
// URI names.

#include "FaultFixture.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

enum class Expect {
    RefusedWith,     // every operation fails with `category`, before the file system is asked
    Refused,         // every operation fails (FileNameExists may answer "no")
    ActsOnlyOn       // operations may succeed or fail, but change nothing other than `names`
};

struct HostileCase {
    const char* behaviour;
    // Relative to the site, or absolute. "{chain}" climbs far above the file system's root,
    // "{descend}" then leads back down to the test folder; "{rootPath}" is the test folder's
    // URI path and "{remote}" the same folder written as host and path ("tmp/ostrel-.../").
    std::string reference;
    Expect expect;
    ErrorCategory category;
    // The one object the URI names, relative to the test folder (generic form).
    std::string names;
};

const char* const kSecret = "s3cr3t-word";

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// The name of an object whose URI holds bytes that are not UTF-8, as the file system keeps
// it: the bytes themselves where names are bytes, their UTF-16 escapes where names are UTF-16.
std::string storedName(const std::string& bytes)
{
    if (std::filesystem::path::preferred_separator == '\\')
        return Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(bytes));
    return bytes;
}

const HostileCase kHostileCases[] = {
    {"EncodedNulInTheName", "inner.txt%00.evil", Expect::RefusedWith, INVALID_PATH, ""},
    {"EncodedNulAlone", "%00", Expect::RefusedWith, INVALID_PATH, ""},
    {"NameOfThreeHundredCharacters", repeated("x", 300), Expect::RefusedWith, INVALID_PATH, ""},
    {"PathOfOneHundredFiftySegments", repeated("a/", 150) + "f", Expect::RefusedWith, INVALID_PATH, ""},
    {"AstralCharactersCountTwice", repeated("\xF0\x9F\x98\x80", 130), Expect::RefusedWith, INVALID_PATH, ""},
    {"WebScheme", "http://example.invalid/outside/victim.txt", Expect::RefusedWith, INVALID_ARGUMENT, ""},
    {"WebSchemeWithCredentials", std::string("ftp://user:") + kSecret + "@example.invalid/x", Expect::RefusedWith,
     INVALID_ARGUMENT, ""},
    {"ScriptScheme", "javascript:alert(1)", Expect::RefusedWith, INVALID_ARGUMENT, ""},
    {"DataScheme", "data:text/plain,victim", Expect::RefusedWith, INVALID_ARGUMENT, ""},
    {"QueryPart", "inner.txt?x=1", Expect::RefusedWith, INVALID_ARGUMENT, ""},
    {"FragmentPart", "inner.txt#top", Expect::RefusedWith, INVALID_ARGUMENT, ""},
    {"SchemeWithoutPath", "file:", Expect::Refused, UNKNOWN_ERROR, ""},
    {"ParentReference", "../outside/victim.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR, "outside/victim.txt"},
    {"ChainAboveTheRootAndBack", "{chain}{descend}outside/victim.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR,
     "outside/victim.txt"},
    {"DotSegmentsInside", "./sub/../inner.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR, "site/inner.txt"},
    {"CredentialsOnALocalFile", std::string("file://user:") + kSecret + "@localhost{rootPath}site/missing.txt",
     Expect::ActsOnlyOn, UNKNOWN_ERROR, "site/missing.txt"},
    // A segment that decodes to a separator or a dot segment is one name that no file can
    // have; resolving it as a path would reach outside the site.
    {"EncodedSlashIsNoSeparator", "..%2Foutside%2Fvictim.txt", Expect::Refused, UNKNOWN_ERROR, ""},
    {"EncodedDotSegmentIsNoParent", "%2E%2E/outside/victim.txt", Expect::Refused, UNKNOWN_ERROR, ""},
    {"EncodedBackslashIsNoSeparator", "..%5Coutside%5Cvictim.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR,
     "site/..\\outside\\victim.txt"},
    {"OverlongSlashIsNoSeparator", "..%C0%AFoutside%C0%AFvictim.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR,
     "site/" + storedName("..\xC0\xAFoutside\xC0\xAFvictim.txt")},
    {"InvalidPercentEscape", "bad%zz.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR, "site/bad%zz.txt"},
    {"TruncatedPercentEscape", "bad%4", Expect::ActsOnlyOn, UNKNOWN_ERROR, "site/bad%4"},
    {"InvalidUtf8", "bad%FF%FE.txt", Expect::ActsOnlyOn, UNKNOWN_ERROR,
     "site/" + storedName("bad\xFF\xFE.txt")},
    // Another machine's path must never be taken for the local path of the same spelling.
    {"RemoteHostSpelledLikeALocalFolder", "file://{remote}outside/victim.txt", Expect::Refused, UNKNOWN_ERROR, ""},
    {"RemoteHostWithCredentials", std::string("file://user:") + kSecret + "@{remote}outside/victim.txt",
     Expect::Refused, UNKNOWN_ERROR, ""},
};

struct Operation {
    const char* name;
    std::function<void(NetChannel&, const Kelm::URI&)> run;
};

const Operation kOperations[] = {
    {"GetData", [](NetChannel& ch, const Kelm::URI& uri) {
         std::ostringstream out;
         ch.GetData(uri, out);
     }},
    {"PutData", [](NetChannel& ch, const Kelm::URI& uri) {
         std::istringstream in("hostile content");
         ch.PutData(in, uri, false);
     }},
    {"RemoteCopy", [](NetChannel& ch, const Kelm::URI& uri) { ch.RemoteCopy(Kelm::URI("inner.txt"), uri); }},
    {"RemoveFile", [](NetChannel& ch, const Kelm::URI& uri) { ch.RemoveFile(uri); }},
    {"MkDir", [](NetChannel& ch, const Kelm::URI& uri) { ch.MkDir(uri); }},
    {"RemoveDir", [](NetChannel& ch, const Kelm::URI& uri) { ch.RemoveDir(uri); }},
    {"ChDir", [](NetChannel& ch, const Kelm::URI& uri) { ch.ChDir(uri); }},
    {"GetFileSize", [](NetChannel& ch, const Kelm::URI& uri) {
         std::uint64_t size = 0;
         ch.GetFileSize(uri, size);
     }},
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A test folder with a victim outside the site and a channel connected inside it.
struct HostileSite {
    TempFolder folder;
    std::unique_ptr<NetChannel> channel;

    HostileSite()
    {
        folder.makeDirectory("outside");
        folder.makeDirectory("site");
        folder.writeFile("outside/victim.txt", "the victim's content");
        folder.writeFile("site/inner.txt", "inside the site");
        channel.reset(createNetChannel());
        channel->OpenConnection(folder.uri("site/"));
    }

    std::string expand(const std::string& reference) const
    {
        // "/tmp/x/" on POSIX, "/C:/Users/x/" on Windows: without the drive, what follows
        // the root once a climb has stopped there.
        const std::string rootPath = folder.uri().GetPath();
        std::string descend = rootPath.substr(1);
        if (descend.size() > 2 && descend[1] == ':')
            descend.erase(0, 3);
        return replaceAll(replaceAll(replaceAll(replaceAll(reference, "{chain}", repeated("../", 40)), "{descend}",
                                                descend),
                                     "{rootPath}", rootPath),
                          "{remote}", descend);
    }
};

std::string shownCredentials(const OstrelException& error)
{
    std::string shown;
    for (const std::string& text : {error.uri.ToString(false), error.message, error.systemMessage})
        if (text.find(kSecret) != std::string::npos)
            shown += " [" + text + "]";
    return shown;
}

// Failures name the case, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.behaviour;
}

class HostileUriFaultTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileUriFaultTest, GetsAClearErrorAndTouchesNothingElse)
{
    const HostileCase& c = GetParam();
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        HostileSite site;
        const std::string reference = site.expand(c.reference);
        const FolderSnapshot before = snapshotOf(site.folder.path());

        bool failed = false;
        OstrelException error(UNKNOWN_ERROR);
        try {
            operation.run(*site.channel, Kelm::URI(reference));
        } catch (const OstrelException& caught) {
            failed = true;
            error = caught;
        }
        bool exists = false;
        bool existsFailed = false;
        try {
            site.channel->FileNameExists(Kelm::URI(reference), exists);
        } catch (const OstrelException& caught) {
            existsFailed = true;
            EXPECT_EQ(shownCredentials(caught), "") << "FileNameExists shows the credentials";
        }

        const std::string changes = changesBetween(before, snapshotOf(site.folder.path()), c.names);
        EXPECT_EQ(changes, "") << "for " << reference;
        if (failed) {
            EXPECT_EQ(shownCredentials(error), "") << "the error shows the credentials";
            // The category may come from the system's code (a remote name fails differently
            // on each system); the error must still say what it is about.
            EXPECT_TRUE(!error.message.empty() || *error.errorName != '\0')
                << "an error without a word of explanation for " << reference << " ("
                << errorCategoryName(error.category) << ")";
        }
        switch (c.expect) {
        case Expect::RefusedWith:
            EXPECT_TRUE(failed) << "accepted " << reference;
            EXPECT_EQ(error.category, c.category) << errorCategoryName(error.category);
            EXPECT_TRUE(existsFailed) << "FileNameExists answered for " << reference;
            break;
        case Expect::Refused:
            EXPECT_TRUE(failed) << "accepted " << reference;
            EXPECT_TRUE(existsFailed || !exists) << "FileNameExists found an object for " << reference;
            break;
        case Expect::ActsOnlyOn: break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostileUris, HostileUriFaultTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.behaviour);
                         });

} // namespace
} // namespace OstrelTest
