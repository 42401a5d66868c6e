// The client's parts, which the end-to-end tests see only through a few cases: error lines
// and exit codes, times, JSON text, shell words, locations and the progress line, what a
// failed transfer says of its destination, system errors, partial files' names, and the
// single-file steps at each moment of their work (through a channel that the test
// interposes on), interruptions included.

#include "host/ErrorReport.h"
#include "host/JsonText.h"
#include "host/LocalFiles.h"
#include "host/Locations.h"
#include "host/PartialNames.h"
#include "host/ProgressMeter.h"
#include "host/Session.h"
#include "host/ShellWords.h"
#include "host/SiteOperations.h"
#include "host/SortedListing.h"
#include "host/TimeFormat.h"
#include "host/TransferOutcome.h"
#include "host/system/Interruption.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"
#include "host/system/SystemError.h"

#include "host/system/LocalReadBuffer.h"
#include "ClientPartsFixture.h"
#include "support/CaughtError.h"
#include "support/InterposedChannel.h"
#include "support/ReadOnly.h"
#include "support/RunningUnderWine.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedChild.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace OstrelClient;
using OstrelTest::TempFolder;
using OstrelTest::seededBytes;
using KelmOstrel::OstrelException;
using namespace OstrelClientTest;

TEST(ClientExitCodes, EachCategoryHasItsOwnCodeAndAbortedExitsAsInterrupted)
{
    const struct {
        std::int32_t category;
        int code;
    } cases[] = {
        {KelmOstrel::UNKNOWN_ERROR, 10},     {KelmOstrel::NOT_CONNECTED, 20}, {KelmOstrel::INVALID_ARGUMENT, 22},
        {KelmOstrel::NOT_FOUND, 24},         {KelmOstrel::NOT_SUPPORTED, 34}, {KelmOstrel::ABORTED, 130},
        {7, 10},                             {99, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exitCodeFor(c.category), c.code) << c.category;
}

OstrelException record(KelmOstrel::ErrorCategory category, const char* errorName, const char* uri,
                       const char* message, const char* systemMessage, int code)
{
    OstrelException error(category);
    error.errorName = errorName;
    error.uri = Kelm::URI(uri);
    error.message = message;
    error.systemMessage = systemMessage;
    error.protocolErrorCode = code;
    return error;
}

struct ErrorLineCase {
    OstrelException error;
    const char* line;
};

void expectErrorLines(std::initializer_list<ErrorLineCase> cases)
{
    for (const ErrorLineCase& c : cases)
        EXPECT_EQ(errorLine(c.error), c.line);
}

TEST(ClientErrorLine, LeavesOutEmptyPartsTrimsTheSystemTextAndHidesCredentials)
{
    expectErrorLines({
        {record(KelmOstrel::NOT_FOUND, "", "file:///x", "Path was: file:///x", "No such file or directory\r\n", 2),
         "ostrel: NOT_FOUND: Path was: file:///x (No such file or directory, code 2)"},
        {record(KelmOstrel::ABORTED, "", "", "", "", 0), "ostrel: ABORTED"},
        {record(KelmOstrel::UNKNOWN_ERROR, "", "", "", "", 32), "ostrel: UNKNOWN_ERROR (code 32)"},
        {record(KelmOstrel::UNKNOWN_ERROR, "", "", "worker failed", "pthread_cond_wait() failed!", 0),
         "ostrel: UNKNOWN_ERROR: worker failed (pthread_cond_wait() failed!)"},
        {record(KelmOstrel::INVALID_PATH, "PATH_TOO_LONG", "file:///long", "", "", 0),
         "ostrel: INVALID_PATH: PATH_TOO_LONG: file:///long"},
        {record(KelmOstrel::NOT_FOUND, "", "file://ann:pw@server/share/x", "Path was: file://ann:pw@server/share/x",
                "The network name cannot be found. \r\n", 67),
         "ostrel: NOT_FOUND: Path was: file://server/share/x (The network name cannot be found., code 67)"},
    });
}

TEST(ClientErrorLine, ANameInTheMessageCannotBreakTheLineOrReachTheTerminalRaw)
{
    expectErrorLines({
        {record(KelmOstrel::NOT_FOUND, "", "", "cannot open local file /tmp/evil\nostrel: forged\x1b[2J", "", 2),
         "ostrel: NOT_FOUND: cannot open local file /tmp/evil$'\\n'ostrel: forged$'\\x1b'[2J (code 2)"},
        {record(KelmOstrel::IO_ERROR, "", "", "cannot read \xff\xc2\x9b", "Two sentences.\r\nThe second.\r\n", 5),
         "ostrel: IO_ERROR: cannot read $'\\xff\\xc2\\x9b' (Two sentences.  The second., code 5)"},
    });
}

TEST(ClientErrorLine, CredentialsGoFromEveryUriOfATextAndNothingElseChanges)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"file://u:p@host/x", "file://host/x"},
        {"Path was: file://user@server/share/a@b.txt", "Path was: file://server/share/a@b.txt"},
        {"from smb://a:b@c/d to file://e:f@g/h", "from smb://c/d to file://g/h"},
        {"file:///local/a@b", "file:///local/a@b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"no location at all", "no location at all"},
        {"://@", "://@"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutCredentials(c.text), c.shown) << c.text;
}

TEST(ClientSortedListing, OrdersTheEntriesByTheirDecodedNamesByteByByte)
{
    const std::vector<std::vector<std::string>> folders = {
        {},
        {"only"},
        // Names that share a long start, are the start of one another, or differ past it.
        {"entry-0000010", "entry-0000002", "entry-00000100", "entry-0000001", "entry-000000", "entry-0000001x"},
        // Escapes order as the bytes they stand for: " " before "!", "\xff" after "z".
        {"a!b", "a b", "a%b", "z", "\xff", "\xc3\xa9", "A", "%41", "abcdefghij", "abcdefgh", "abcdefghi\x01"},
        {"same", "same", "sam", "samf"},
    };
    for (const std::vector<std::string>& names : folders) {
        KelmOstrel::DirListing listing;
        for (const std::string& name : names) {
            listing.emplace_back();
            listing.back().name = Kelm::URI::EncodePathSegment(name);
            listing.back().size = static_cast<std::int64_t>(name.size());
        }
        const SortedListing sorted(listing);
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(sorted.size(), names.size());
        for (std::size_t at = 0; at < sorted.size(); ++at) {
            EXPECT_EQ(std::string(sorted.name(at)), expected[at]) << at;
            EXPECT_EQ(sorted.entry(at).size, static_cast<std::int64_t>(expected[at].size())) << at;
        }
    }
}

TEST(ClientTimeFormat, WindowsFileTimesReadAsIso8601Utc)
{
    const struct {
        std::int64_t fileTime;
        const char* seconds;
        const char* fraction;
    } cases[] = {
        {0, "1601-01-01T00:00:00Z", "1601-01-01T00:00:00.0000000Z"},
        {125911584000000000, "2000-01-01T00:00:00Z", "2000-01-01T00:00:00.0000000Z"},
        {125962560000000001, "2000-02-29T00:00:00Z", "2000-02-29T00:00:00.0000001Z"},
        {116444735999999999, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.9999999Z"},
        {-1, "1600-12-31T23:59:59Z", "1600-12-31T23:59:59.9999999Z"},
        {2650467743999999999, "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.9999999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoTime(c.fileTime), c.seconds) << c.fileTime;
        EXPECT_EQ(isoTime(c.fileTime, true), c.fraction) << c.fileTime;
    }
}

TEST(ClientJsonText, EverythingOutsidePrintableAsciiIsEscapedByUtf16Unit)
{
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain name.txt", "\"plain name.txt\""},
        {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
        {"tab\tnew\nline", "\"tab\\u0009new\\u000aline\""},
        {"\xc3\xbc", "\"\\u00fc\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(ClientShellWords, BlanksSeparateQuotesGroupAndBackslashesStayForWindowsPaths)
{
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"ls -l  sub", {"ls", "-l", "sub"}},
        {"put 'a b.txt' \"c \\\"d\\\" \\\\e\"", {"put", "a b.txt", "c \"d\" \\e"}},
        {"cd C:\\dir\\sub", {"cd", "C:\\dir\\sub"}},
        {"get x'y z'w", {"get", "xy zw"}},
        {"put '' x", {"put", "", "x"}},
        {"ls # the rest is a comment", {"ls"}},
        {"  # only a comment", {}},
        {"rm a#b", {"rm", "a#b"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellWords(c.line), c.words) << c.line;
    EXPECT_THROW(shellWords("put 'unterminated"), ShellSyntaxError);
    EXPECT_THROW(shellWords("put \"unterminated\\\""), ShellSyntaxError);
}

TEST(ClientLocations, PathsBecomeEncodedRelativeReferencesAndUrisStayAsWritten)
{
    const struct {
        const char* text;
        bool isUri;
        const char* reference;
    } cases[] = {
        {"sub/a b.txt", false, "sub/a%20b.txt"},
        {"hash#x?y", false, "hash%23x%3Fy"},
        {"100%", false, "100%25"},
        {"./x/../y", false, "./x/../y"},
        {"c:x", false, nullptr}, // on Windows a drive-relative path, elsewhere a name
        {"file:///tmp/a%20b", true, "file:///tmp/a%20b"},
        {"FILE:///absolute", true, "FILE:///absolute"},
        {"http://example.com/", true, "http://example.com/"},
        {"ab:/not-a-uri", false, "ab%3A/not-a-uri"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeUri(c.text), c.isUri) << c.text;
        if (c.reference) {
            EXPECT_EQ(siteLocation(c.text).ToString(false), c.reference) << c.text;
        }
    }
}

const bool kWindows = OstrelTest::windowsBuild();

// What each build makes of what a person types; nullptr where it is refused with INVALID_PATH.
TEST(ClientLocations, SharesDriveFormsAndRelativeFileUrisOnEachPlatform)
{
    const struct {
        const char* text;
        const char* posix;
        const char* windows;
    } cases[] = {
        // On Windows a share as a person types it, with either slash; on POSIX "//x" is a path
        // and "\\" a character of a name.
        {"\\\\server\\share\\dir", "%5C%5Cserver%5Cshare%5Cdir", "file://server/share/dir"},
        {"//server/share/dir", "file:////server/share/dir", "file://server/share/dir"},
        {"\\\\server/share", "%5C%5Cserver/share", "file://server/share"},
        {"file://server/share/dir", "file://server/share/dir", "file://server/share/dir"},
        {"file:////server/share/dir", "file:////server/share/dir", "file:////server/share/dir"},
        {"file:///tmp/x", "file:///tmp/x", "file:///tmp/x"},
        {"file:/tmp/x", "file:/tmp/x", "file:/tmp/x"},
        // A drive-absolute path is absolute on Windows only; a drive-relative one nowhere.
        {"file:C:/x", nullptr, "file:C:/x"},
        {"file:C:x", nullptr, nullptr},
        {"file:planted.txt", nullptr, nullptr},
        {"file:.", nullptr, nullptr},
        {"file:../up", nullptr, nullptr},
        {"file:", nullptr, nullptr},
        {"file://", nullptr, nullptr},
        {"file://localhost", nullptr, nullptr},
        {"file:%2Ftmp", nullptr, nullptr},
        {"FILE:sub/x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* expected = kWindows ? c.windows : c.posix;
        if (expected) {
            EXPECT_EQ(siteLocation(c.text).ToString(false), expected) << c.text;
            continue;
        }
        KelmOstrel::OstrelException caught = OstrelTest::caughtError([&] { siteLocation(c.text); });
        EXPECT_EQ(caught.category, KelmOstrel::INVALID_PATH) << c.text;
        EXPECT_NE(caught.message.find("file:///"), std::string::npos) << caught.message;
        KelmOstrel::OstrelException asFolder = OstrelTest::caughtError([&] { folderLocation(c.text); });
        EXPECT_EQ(asFolder.category, KelmOstrel::INVALID_PATH) << c.text;
        KelmOstrel::OstrelException asLocal = OstrelTest::caughtError([&] { localArgument(c.text); });
        EXPECT_EQ(asLocal.category, KelmOstrel::INVALID_PATH) << c.text;
    }
    EXPECT_EQ(folderLocation(kWindows ? "\\\\srv\\sh" : "//srv/sh").ToString(false),
              kWindows ? "file://srv/sh/" : "file:////srv/sh/");
}

// What no folder holds, so that rm -r refuses it as a root: a drive and a share have a last
// name ("C:", "share") and were taken for a folder of the folder above.
TEST(ClientLocalPath, RootsOfTheFileSystemDrivesAndShares)
{
    const struct {
        const char* text;
        bool posix;
        bool windows;
    } cases[] = {
        {"/", true, false},           {"//", true, false},       {"/a", false, false},
        {"/a/", false, false},        {"C:\\", false, true},     {"C:", false, true},
        {"c:/", false, true},         {"C:\\a", false, false},   {"\\\\srv\\sh", false, true},
        {"\\\\srv\\sh\\", false, true}, {"//srv/sh/", false, true}, {"\\\\srv\\sh\\a", false, false},
        {"\\\\srv\\", false, false},   {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRootPath(c.text), kWindows ? c.windows : c.posix) << c.text;
}

// "\\.\x" and "\\?\x" name devices and unparsed paths on Windows; read as ordinary paths they
// became a folder of the current drive. On POSIX they are ordinary names.
TEST(ClientLocations, PathsOfTheSystemsNameSpacesAreRefusedAsSites)
{
    for (const char* text : {"\\\\.\\pipe\\x", "\\\\?\\C:\\x", "//./tmp/x", "\\??\\C:\\x", "\\\\.", "//?"}) {
        EXPECT_EQ(isSystemNameSpacePath(text), kWindows) << text;
        if (!kWindows)
            continue;
        for (Kelm::URI (*parse)(const std::string&) : {siteLocation, folderLocation}) {
            KelmOstrel::OstrelException caught = OstrelTest::caughtError([&] { parse(text); });
            EXPECT_EQ(caught.category, KelmOstrel::INVALID_PATH) << text;
            EXPECT_NE(caught.message.find("name spaces"), std::string::npos) << caught.message;
        }
    }
    for (const char* text : {"\\\\server\\share", "//.server/share", "\\\\?server\\share", "C:\\x", "\\x"})
        EXPECT_FALSE(isSystemNameSpacePath(text)) << text;
}

// Candidates only: whether a folder takes two names of one key as one, the folder says.
TEST(ClientLocations, NameFoldKeysJoinTheNamesThatSomeFileSystemTakesAsOne)
{
    const struct {
        const char* first;
        const char* second;
    } joined[] = {{"A.txt", "a.txt"}, {"a.", "a"}, {"a ", "a"}, {"\xC3\x9Cmlaut", "\xC3\xBCmlaut"},
                  {"\xCE\xA3", "\xCF\x83"}};
    for (const auto& c : joined)
        EXPECT_EQ(nameFoldKey(c.first), nameFoldKey(c.second)) << c.first << " " << c.second;
    EXPECT_NE(nameFoldKey("a.txt"), nameFoldKey("b.txt"));
    EXPECT_NE(nameFoldKey(".hidden"), nameFoldKey("hidden"));
    EXPECT_NE(nameFoldKey("a.txt"), nameFoldKey("a.txt.x"));
}

TEST(ClientLocations, NamesAndChildrenOfLocations)
{
    EXPECT_EQ(lastName(Kelm::URI("file:///a/b%20c.txt")), "b c.txt");
    EXPECT_EQ(lastName(Kelm::URI("file:///a/folder/")), "folder");
    EXPECT_EQ(lastName(Kelm::URI("file:///")), "");
    EXPECT_EQ(childLocation(Kelm::URI("file:///a"), "x#1").ToString(false), "file:///a/x%231");
    EXPECT_EQ(childLocation(Kelm::URI("sub/"), "..").ToString(false), "sub/%2E%2E");
    EXPECT_EQ(childLocation(Kelm::URI(""), "c:x").GetFilename(true), "c:x");
    EXPECT_FALSE(childLocation(Kelm::URI(""), "c:x").IsAbsolute());
    EXPECT_TRUE(namesFolder("sub/"));
    EXPECT_FALSE(namesFolder("sub"));
    EXPECT_EQ(shownLocation(Kelm::URI("file://ann:pw@server/share/")), "file://server/share/");
}

TEST(ClientLocalOutput, ThePartialFileNeverTakesAPlantedNameAndNothingStaysBehind)
{
    OstrelTest::TempFolder folder;
    folder.writeFile("outside.txt", "outside");
    folder.writeFile("got.txt.ostrel-partial", "a file of the user's");
    bool linked = madeLink(folder.path("outside.txt"), folder.path("linked.txt.ostrel-partial"), false);
    std::set<std::string> before = namesIn(folder.path());

    for (const char* name : {"got.txt", "linked.txt"}) {
        LocalOutput output(folder.path(name));
        output.stream() << "received " << name;
        output.commit();
        EXPECT_EQ(folder.readFile(name), std::string("received ") + name);
    }
    {
        // Two transfers to one name at once get partial files of their own; neither commits.
        LocalOutput first(folder.path("aborted.txt"));
        LocalOutput second(folder.path("aborted.txt"));
        first.stream() << "one";
        second.stream() << "two";
        EXPECT_EQ(namesIn(folder.path()).size(), before.size() + 2 + 2);
    }

    before.insert("got.txt");
    before.insert("linked.txt");
    EXPECT_EQ(namesIn(folder.path()), before);
    EXPECT_EQ(folder.readFile("outside.txt"), "outside");
    EXPECT_EQ(folder.readFile("got.txt.ostrel-partial"), "a file of the user's");
    if (linked) {
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path("linked.txt.ostrel-partial")));
    }
}

// Writing into a pipe or a device would hand the bytes to whoever reads it, and a device
// may be named by anyone in a shared folder: such a destination is refused, and nothing made.
TEST(ClientLocalOutput, ADestinationThatIsAPipeOrADeviceIsRefused)
{
    OstrelTest::TempFolder folder;
    const std::vector<std::filesystem::path> destinations = pipesAndDevicesIn(folder);
    ASSERT_FALSE(HasFailure()) << "the pipes and devices could not be made";
    const std::set<std::string> before = namesIn(folder.path());
    for (const std::filesystem::path& destination : destinations) {
        KelmOstrel::OstrelException caught = OstrelTest::caughtError([&] { LocalOutput output(destination); });
        EXPECT_EQ(caught.category, KelmOstrel::NOT_A_FILE) << errorLine(caught);
        EXPECT_NE(caught.message.find(", not a file"), std::string::npos) << caught.message;
    }
    EXPECT_EQ(namesIn(folder.path()), before);
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A Linux file system counts a name's bytes of UTF-8, Windows and SMB count its UTF-16
// units: a partial file's name must fit both, in both builds (under Wine the names go to
// a Linux file system). Counted in units alone, 85 Japanese characters kept whole failed there.
TEST(ClientPartialNames, FitBothLimitsOfAFileSystemNameAndKeepWholeCharacters)
{
    const std::string tag = "0123456789abcdef";
    const std::string ending = "." + tag + ".ostrel-partial";
    const std::string::size_type none = std::string::npos;
    const struct {
        std::string name;
        std::size_t unitLimit;
        std::string::size_type keptBytes;
    } cases[] = {
        {"report.txt", 255, 10},
        {std::string(300, 'a'), 255, 223},
        {repeated("\xC3\xA9", 200), 255, 222},          // e-acute: 2 bytes, 1 unit each
        {repeated("\xE6\x97\xA5", 85), 255, 222},      // a CJK character: 3 bytes, 1 unit each
        {repeated("\xF0\x9F\x98\x80", 70), 255, 220}, // an emoji: 4 bytes, 2 units each
        {std::string(222, 'a') + "\xE6\x97\xA5", 255, 222}, // a character that does not fit goes whole
        {std::string(100, 'a'), 100, 68},                 // a path that leaves room for 100 units
        {"report.txt", 31, none},                         // not even the ending fits
    };
    for (const auto& c : cases) {
        const std::string name = partialFileName(c.name, tag, c.unitLimit);
        if (c.keptBytes == none) {
            EXPECT_EQ(name, "") << c.name;
            continue;
        }
        EXPECT_EQ(name, c.name.substr(0, c.keptBytes) + ending) << c.name;
        EXPECT_LE(name.size(), 255u) << c.name;
        EXPECT_LE(Kelm::Transcoder::asUTF16(name).size(), c.unitLimit) << c.name;
    }
    // Bytes that are no text count one byte and one unit each, as the POSIX file system and
    // the core library's stand-ins count them (Windows names are UTF-16: no such bytes).
    if (!kWindows) {
        EXPECT_EQ(partialFileName(std::string(250, '\xFF'), tag), std::string(223, '\xFF') + ending);
    }
    EXPECT_EQ(randomPartialTag().size(), 16u);
    EXPECT_NE(randomPartialTag(), randomPartialTag());
}

// A walk names partial files on several threads at once: every tag is still one of its own.
TEST(ClientPartialNames, TagsDrawnOnSeveralThreadsAtOnceNeverRepeat)
{
    constexpr int kThreads = 4;
    constexpr int kTagsEach = 500;
    std::vector<std::vector<std::string>> drawn(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&drawn, t] {
                for (int i = 0; i < kTagsEach; ++i)
                    drawn[t].push_back(randomPartialTag());
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    std::set<std::string> distinct;
    for (const std::vector<std::string>& tags : drawn)
        for (const std::string& tag : tags) {
            EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
            EXPECT_EQ(tag.size(), 16u) << tag;
            distinct.insert(tag);
        }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kTagsEach));
}

// Links seen by their local paths, never followed (on Windows links need a system that makes them).
TEST(ClientLocalLinks, AnObjectIsSeenItselfNotWhatItLeadsTo)
{
    OstrelTest::TempFolder folder;
    folder.writeFile("file.txt", "x");
    folder.makeDirectory("folder");
    EXPECT_FALSE(LocalView::linkInfo(folder.path("file.txt")).isLink);
    EXPECT_FALSE(LocalView::linkInfo(folder.path("folder")).isLink);
    EXPECT_FALSE(LocalView::linkInfo(folder.path("missing")).isLink);
    if (!madeLink(folder.path("folder"), folder.path("to-folder"), true))
        return;
    ASSERT_TRUE(madeLink(folder.path("file.txt"), folder.path("to-file"), false));
    ASSERT_TRUE(madeLink(folder.path("missing"), folder.path("dangling"), false));

    const struct {
        const char* name;
        bool removedAsFolder;
        bool leadsToFile;
    } cases[] = {{"to-folder", true, false}, {"to-file", false, true}, {"dangling", false, false}};
    for (const auto& c : cases) {
        LocalView::LinkInfo link = LocalView::linkInfo(folder.path(c.name));
        EXPECT_TRUE(link.isLink) << c.name;
        EXPECT_FALSE(link.removalReachesTarget) << c.name;
        EXPECT_EQ(link.removedAsFolder, c.removedAsFolder) << c.name;
        EXPECT_EQ(link.leadsToFile, c.leadsToFile) << c.name;
    }
}

using Clock = ProgressMeter::Clock;

std::string lineAfter(double done, double total, unsigned long notifications, ProgressUnits units,
                      std::chrono::milliseconds elapsed, int columns = 120)
{
    std::ostringstream out;
    Clock::time_point start = Clock::now();
    ProgressMeter meter(out, true, true, columns, "file.bin", units, start);
    meter.update(done, total, notifications, start + elapsed);
    return meter.line(start + elapsed);
}

TEST(ClientProgressLine, ShowsBarFiguresRateAndTimeLeftOrASpinnerWithoutATotal)
{
    EXPECT_EQ(lineAfter(512 * 1024, 1024 * 1024, 128, ProgressUnits::Bytes, std::chrono::seconds(1)),
              "file.bin  [############............]  50%   512.0 KiB / 1.0 MiB   512.0 KiB/s   0:01 left");
    EXPECT_EQ(lineAfter(3 * 1024 * 1024, 4 * 1024 * 1024, 10, ProgressUnits::CopiedBytes, std::chrono::seconds(3)),
              "file.bin  [##################......]  75%     1.5 MiB / 2.0 MiB   512.0 KiB/s   0:01 left");
    EXPECT_EQ(lineAfter(1000, -1.0, 1, ProgressUnits::Bytes, std::chrono::seconds(2)),
              "file.bin  \\ 1000 B  500 B/s");
    EXPECT_EQ(lineAfter(0, -1.0, 42, ProgressUnits::Entries, std::chrono::seconds(2)), "file.bin  - 42 entries");
    EXPECT_EQ(lineAfter(0, 0, 0, ProgressUnits::Bytes, std::chrono::seconds(0)),
              "file.bin  [########################] 100%         0 B / 0 B         0 B/s  --:-- left");
}

TEST(ClientProgressLine, NeverShowsMoreDoneThanItsTotalWhenTheSourceGrows)
{
    const struct {
        double done;
        double total;
        ProgressUnits units;
        const char* figures;
    } cases[] = {
        {55.1 * 1024 * 1024, 15.2 * 1024 * 1024, ProgressUnits::Bytes, "100%    55.1 MiB / 55.1 MiB"},
        {1025, 1024, ProgressUnits::Bytes, "100%     1.0 KiB / 1.0 KiB"},
        {2048, 0, ProgressUnits::Bytes, "100%     2.0 KiB / 2.0 KiB"},
        {6 * 1024 * 1024, 4 * 1024 * 1024, ProgressUnits::CopiedBytes, "100%     3.0 MiB / 3.0 MiB"},
        {1024, 1024, ProgressUnits::Bytes, "100%     1.0 KiB / 1.0 KiB"},
        {512, 1024, ProgressUnits::Bytes, " 50%       512 B / 1.0 KiB"},
    };
    for (const auto& c : cases) {
        std::string line = lineAfter(c.done, c.total, 1, c.units, std::chrono::seconds(1));
        EXPECT_NE(line.find(c.figures), std::string::npos) << line;
        EXPECT_EQ(line.find("-"), std::string::npos) << "no negative time left: " << line;
    }
}

TEST(ClientProgressLine, ALabelShowsWhatIsUnsafeInItEscaped)
{
    std::ostringstream out;
    Clock::time_point start = Clock::now();
    ProgressMeter meter(out, true, true, 200, "docs/\a\x1b[2Jevil\rname", ProgressUnits::Bytes, start);
    meter.update(1, 2, 1, start + std::chrono::seconds(1));
    meter.finish(start + std::chrono::seconds(1));
    EXPECT_EQ(meter.line(start).rfind("docs/$'\\a\\x1b'[2Jevil$'\\r'name  [", 0), 0u) << meter.line(start);
    std::string drawn = out.str();
    EXPECT_EQ(drawn.find_first_of("\a\x1b"), std::string::npos);
    // Only the meter's own two draws and its last line break.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 2);
    EXPECT_EQ(drawn.find('\n'), drawn.size() - 1);
}

TEST(ClientProgressLine, ANarrowTerminalShortensTheLabelFirst)
{
    std::string line = lineAfter(512 * 1024, 1024 * 1024, 1, ProgressUnits::Bytes, std::chrono::seconds(1), 60);
    EXPECT_LE(line.size(), 59u);
    EXPECT_EQ(line.find("file.bin"), std::string::npos);
    EXPECT_NE(line.find("50%"), std::string::npos);
}

TEST(ClientProgressMeter, StaysQuietForShortOperationsRedrawsSparinglyAndEndsTheLine)
{
    std::ostringstream out;
    Clock::time_point start = Clock::now();
    ProgressMeter meter(out, true, false, 80, "x", ProgressUnits::Bytes, start);
    meter.update(10, 100, 1, start + std::chrono::milliseconds(100));
    EXPECT_EQ(out.str(), "");
    meter.update(20, 100, 2, start + std::chrono::milliseconds(400));
    std::string first = out.str();
    EXPECT_EQ(first.substr(0, 1), "\r");
    meter.update(30, 100, 3, start + std::chrono::milliseconds(450));
    EXPECT_EQ(out.str(), first);
    meter.update(100, 100, 4, start + std::chrono::milliseconds(700));
    meter.finish(start + std::chrono::milliseconds(700));
    EXPECT_NE(out.str().find("100%"), std::string::npos);
    EXPECT_EQ(out.str().back(), '\n');

    std::ostringstream quiet;
    ProgressMeter shortOne(quiet, true, false, 80, "x", ProgressUnits::Bytes, start);
    shortOne.update(100, 100, 1, start + std::chrono::milliseconds(50));
    shortOne.finish(start + std::chrono::milliseconds(50));
    EXPECT_EQ(quiet.str(), "");

    std::ostringstream disabled;
    ProgressMeter off(disabled, false, true, 80, "x", ProgressUnits::Bytes, start);
    off.update(50, 100, 1, start + std::chrono::seconds(5));
    off.finish(start + std::chrono::seconds(5));
    EXPECT_EQ(disabled.str(), "");
}

TEST(ClientTransferFailure, SaysWhatBecameOfTheDestinationOnlyWhenSomethingRemains)
{
    const char* destination = "file:///site/slow.bin";
    const struct {
        OstrelException error;
        DestinationAfterFailure state;
        const char* line;
    } cases[] = {
        {record(KelmOstrel::ABORTED, "", "", "", "", 0), DestinationAfterFailure::Untouched, "ostrel: ABORTED"},
        {record(KelmOstrel::ABORTED, "", "", "", "", 0), DestinationAfterFailure::Gone, "ostrel: ABORTED"},
        {record(KelmOstrel::ABORTED, "", "", "", "", 0), DestinationAfterFailure::Whole,
         "ostrel: ABORTED: too late: the transfer had completed, file:///site/slow.bin is whole"},
        {record(KelmOstrel::ABORTED, "", "", "", "", 0), DestinationAfterFailure::Incomplete,
         "ostrel: ABORTED: file:///site/slow.bin is left incomplete"},
        {record(KelmOstrel::IO_ERROR, "", "file:///site/slow.bin", "Path was: file:///site/slow.bin",
                "The network name is no longer available.", 64),
         DestinationAfterFailure::Incomplete,
         "ostrel: IO_ERROR: Path was: file:///site/slow.bin; file:///site/slow.bin is left incomplete "
         "(The network name is no longer available., code 64)"},
        {record(KelmOstrel::IO_ERROR, "", "file:///site/slow.bin", "", "", 0), DestinationAfterFailure::Unknown,
         "ostrel: IO_ERROR: file:///site/slow.bin; file:///site/slow.bin may be left incomplete"},
        {record(KelmOstrel::IO_ERROR, "", "", "Write failed. The incomplete destination could not be deleted: x", "",
                0),
         DestinationAfterFailure::Incomplete,
         "ostrel: IO_ERROR: Write failed. The incomplete destination could not be deleted: x"},
        {record(KelmOstrel::ALREADY_EXISTS, "", "", "exists", "", 0), DestinationAfterFailure::Untouched,
         "ostrel: ALREADY_EXISTS: exists"},
    };
    for (const auto& c : cases) {
        OstrelException reported = reportedTransferFailure(c.error, c.state, destination);
        EXPECT_EQ(errorLine(reported), c.line);
        EXPECT_EQ(reported.category, c.error.category);
    }
}

TEST(ClientSystemError, LocalFailuresKeepThePlatformsCodeAndTextAndMapToCategories)
{
    const struct {
        int code;
        KelmOstrel::ErrorCategory category;
    } cases[] = {
        {kNoSpaceCode, KelmOstrel::NO_SPACE},
        {kNoFolderCode, KelmOstrel::NOT_FOUND},
    };
    for (const auto& c : cases) {
        SystemError error = systemError(c.code);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.category, c.category) << c.code;
        EXPECT_FALSE(error.text.empty()) << c.code;
    }
}

TEST(ClientLocalReadBuffer, AFileThatCannotBeOpenedSaysWhyInThePlatformsTerms)
{
    TempFolder folder;
    LocalReadBuffer buffer;
    EXPECT_FALSE(buffer.open(folder.path("no-such-folder/x")));
    EXPECT_EQ(buffer.failure().code, kNoFolderCode);
    EXPECT_EQ(buffer.failure().category, KelmOstrel::NOT_FOUND);
    EXPECT_FALSE(buffer.failure().text.empty());
}

// Also where the caller has seen that the file is one, and the buffer follows its position
// without asking the system.
TEST(ClientLocalReadBuffer, ReadsTheFileAndTellsItsPositionAndSize)
{
    TempFolder folder;
    const std::string content = seededBytes(200 * 1024 + 17);
    folder.writeFile("f.bin", content);
    for (bool knownFile : {false, true}) {
        LocalReadBuffer buffer;
        ASSERT_TRUE(buffer.open(folder.path("f.bin"), knownFile));
        std::istream in(&buffer);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 0) << knownFile;
        in.seekg(0, std::ios::end);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), static_cast<std::streamoff>(content.size())) << knownFile;
        in.seekg(0);
        std::string first(70000, '\0');
        in.read(&first[0], static_cast<std::streamsize>(first.size()));
        EXPECT_EQ(first, content.substr(0, first.size())) << knownFile;
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 70000) << knownFile;
        in.seekg(100, std::ios::cur);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 70100) << knownFile;
        std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, content.substr(70100)) << knownFile;
        in.clear();
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), static_cast<std::streamoff>(content.size())) << knownFile;
        in.seekg(-17, std::ios::end);
        back.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, content.substr(content.size() - 17)) << knownFile;
        EXPECT_FALSE(buffer.failed()) << knownFile;
    }
}


// ---- The single-file steps at each moment of their work ----

TEST_F(ClientFileSteps, AReplacementKeepsTheOldVersionUntilTheNewOneIsWholeAndLeavesNothingElse)
{
    for (Step step : {Step::Put, Step::Copy, Step::Get}) {
        folder.writeFile("dest.bin", kOld);
        bool sawOldWhileWriting = false;
        channel->onProgress = [&](int) { sawOldWhileWriting = folder.readFile("dest.bin") == kOld; };
        EXPECT_EQ(run(step), "succeeded") << stepName(step);
        EXPECT_TRUE(sawOldWhileWriting) << stepName(step);
        EXPECT_TRUE(folder.readFile("dest.bin") == content) << stepName(step);
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << stepName(step);
    }
}

// An interruption at each moment: before the new version has its name, the old one stays
// and nothing else does; after that, the new one is whole and the failure says so. Either
// way the interruption's exit code is the program's.
TEST_F(ClientFileSteps, AnInterruptionAtEveryMomentLeavesOneWholeVersionAndNoPartialFile)
{
    using Cause = Interruption::Cause;
    enum class At { Before, After, Progress, ProgressWaitingForTheAbort };
    const struct {
        At at;
        const char* operation;
        int nth;
        bool onPartial;
        bool tooLate;
        Cause cause;
    } moments[] = {
        {At::Before, "transfer", 1, true, false, Cause::Terminate}, // the transfer is asked for
        {At::ProgressWaitingForTheAbort, "", 1, false, false, Cause::HangUp},
        {At::Progress, "", 2, false, false, Cause::BrokenPipe}, // the abort lands at the end or after it
        {At::Before, "Rename", 1, false, true, Cause::Terminate}, // the old version goes aside
        {At::After, "Rename", 1, false, true, Cause::Interrupt},
        {At::After, "Rename", 1, true, true, Cause::HangUp}, // the new version has its name
        {At::After, "RemoveFile", 1, true, true, Cause::Terminate}, // the old version has gone
    };
    for (Step step : {Step::Put, Step::Copy}) {
        for (const auto& m : moments) {
            const std::string what = std::string(stepName(step)) + " at " + (m.operation[0] ? m.operation : "progress")
                + " #" + std::to_string(m.nth);
            folder.writeFile("dest.bin", kOld);
            const auto interrupt = [&] { Interruption::onInterrupt(m.cause); };
            const std::string operation = std::string(m.operation) != "transfer" ? m.operation
                : step == Step::Put                                            ? "PutData"
                                                                               : "RemoteCopy";
            channel->before = m.at == At::Before ? onceAt(operation, m.nth, m.onPartial, interrupt) : nullptr;
            channel->after = m.at == At::After ? onceAt(operation, m.nth, m.onPartial, interrupt) : nullptr;
            channel->onProgress = nullptr;
            if (m.at == At::Progress || m.at == At::ProgressWaitingForTheAbort)
                channel->onProgress = [&](int notification) {
                    if (notification != m.nth)
                        return;
                    interrupt();
                    if (m.at == At::ProgressWaitingForTheAbort) {
                        EXPECT_TRUE(channel->aborted.wait()) << what;
                    }
                };
            const std::string line = run(step);
            EXPECT_EQ(failure.category, KelmOstrel::ABORTED) << what << ": " << line;
            EXPECT_EQ(exitCodeFor(failure.category), Interruption::exitCodeOf(m.cause)) << what;
            if (m.tooLate) {
                EXPECT_EQ(line, "ostrel: ABORTED: too late: the transfer had completed, " + shown("dest.bin") + " is whole")
                    << what;
                EXPECT_TRUE(folder.readFile("dest.bin") == content) << what;
            } else {
                EXPECT_EQ(line, "ostrel: ABORTED") << what;
                EXPECT_EQ(folder.readFile("dest.bin"), kOld) << what;
            }
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << what;
        }
    }
}

TEST_F(ClientFileSteps, AGetInterruptedBeforeItsRenameKeepsTheOldLocalFile)
{
    const struct {
        const char* operation;
        int nth;
        bool waitForTheAbort;
    } moments[] = {{"GetData", 1, false}, {"", 1, true}, {"", 2, false}};
    for (const auto& m : moments) {
        folder.writeFile("dest.bin", kOld);
        const auto interrupt = [] { Interruption::onInterrupt(Interruption::Cause::Terminate); };
        channel->before = m.operation[0] ? onceAt(m.operation, m.nth, false, interrupt) : nullptr;
        channel->onProgress = nullptr;
        if (!m.operation[0])
            channel->onProgress = [&](int notification) {
                if (notification != m.nth)
                    return;
                interrupt();
                if (m.waitForTheAbort) {
                    EXPECT_TRUE(channel->aborted.wait());
                }
            };
        EXPECT_EQ(run(Step::Get), "ostrel: ABORTED") << m.operation << m.nth;
        EXPECT_EQ(exitCodeFor(failure.category), 143);
        EXPECT_EQ(folder.readFile("dest.bin"), kOld) << m.operation << m.nth;
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << m.operation << m.nth;
    }
}

// The channel's Rename never replaces: in the moment between the old file's move aside and
// the rename, someone else may take the name. What they put there stays theirs, the new
// version stays in the partial file, and the failure says where it is.
TEST_F(ClientFileSteps, ANameTakenBetweenTheRemovalAndTheRenameLosesNothingAndSaysWhereTheNewVersionIs)
{
    folder.writeFile("outside.txt", "outside");
    const struct {
        const char* intruder;
        std::function<bool(const std::filesystem::path&)> plant;
        std::function<bool(const std::filesystem::path&)> stillThere;
    } intruders[] = {
        {"a file",
         [&](const std::filesystem::path& at) {
             std::ofstream(at, std::ios::binary) << "theirs";
             return true;
         },
         [&](const std::filesystem::path&) { return folder.readFile("dest.bin") == "theirs"; }},
        {"a folder", [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); },
         [](const std::filesystem::path& at) { return std::filesystem::is_directory(std::filesystem::symlink_status(at)); }},
        {"a link", [&](const std::filesystem::path& at) { return madeLink(folder.path("outside.txt"), at, false); },
         [](const std::filesystem::path& at) { return std::filesystem::is_symlink(std::filesystem::symlink_status(at)); }},
    };
    for (Step step : {Step::Put, Step::Copy}) {
        for (const auto& intruder : intruders) {
            const std::string what = std::string(stepName(step)) + " meeting " + intruder.intruder;
            std::error_code ignored;
            std::filesystem::remove_all(folder.path("dest.bin"), ignored);
            folder.writeFile("dest.bin", kOld);
            bool planted = false;
            channel->after = onceAt("Rename", 1, false, [&] { planted = intruder.plant(folder.path("dest.bin")); });
            const std::string line = run(step);
            channel->after = nullptr;
            if (!planted) {
                std::filesystem::remove(folder.path("dest.bin"), ignored);
                continue;
            }
            const std::vector<std::string> left = partials();
            ASSERT_EQ(left.size(), 1u) << what;
            EXPECT_EQ(failure.category, KelmOstrel::ALREADY_EXISTS) << what << ": " << line;
            EXPECT_EQ(failure.message, "something else took the name " + shown("dest.bin")
                                          + " while it was replaced; the new version is kept at " + shown(left[0]))
                << what;
            EXPECT_TRUE(folder.readFile(left[0]) == content) << what;
            EXPECT_TRUE(intruder.stillThere(folder.path("dest.bin"))) << what;
            EXPECT_EQ(folder.readFile("outside.txt"), "outside") << what;
            std::filesystem::remove(folder.path(left[0]));
        }
    }
}

OstrelException renameRefused()
{
    // What Wine says of every rename on an SMB mount: it renames a file that it holds open.
    OstrelException refused(KelmOstrel::UNKNOWN_ERROR);
    refused.message = "Renaming";
    refused.systemMessage = "Lock violation.";
    refused.protocolErrorCode = 33;
    return refused;
}

// A new version that cannot take the name although the old one went aside: the old one
// comes back, and the partial file goes.
TEST_F(ClientFileSteps, ANewVersionThatCannotTakeTheNameBringsTheOldOneBack)
{
    for (Step step : {Step::Put, Step::Copy}) {
        folder.writeFile("dest.bin", kOld);
        channel->before = onceAt("Rename", 1, true, [] { throw renameRefused(); });
        EXPECT_EQ(run(step), "ostrel: UNKNOWN_ERROR: cannot give the new version the name " + shown("dest.bin")
                                 + ", which is as it was (Lock violation., code 33)")
            << stepName(step);
        channel->before = nullptr;
        EXPECT_EQ(folder.readFile("dest.bin"), kOld) << stepName(step);
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << stepName(step);
    }
}

// A site that renames nothing (the Windows build under Wine on an SMB mount) gets the
// destination written in place from the whole new version, which then goes.
TEST_F(ClientFileSteps, WhereTheSiteRenamesNothingTheDestinationIsWrittenInPlaceFromTheWholeNewVersion)
{
    for (Step step : {Step::Put, Step::Copy}) {
        for (bool existed : {true, false}) {
            std::error_code ignored;
            std::filesystem::remove(folder.path("dest.bin"), ignored);
            if (existed)
                folder.writeFile("dest.bin", kOld);
            channel->before = [](const std::string& operation, const Kelm::URI&) {
                if (operation == "Rename")
                    throw renameRefused();
            };
            EXPECT_EQ(run(step), "succeeded") << stepName(step) << existed;
            channel->before = nullptr;
            EXPECT_TRUE(folder.readFile("dest.bin") == content) << stepName(step) << existed;
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << stepName(step);
        }
    }
}

// What someone makes of the destination while the new version is being written is looked
// at again before it is replaced: a read-only file and a folder are refused, and the
// partial file goes.
TEST_F(ClientFileSteps, ADestinationMadeReadOnlyOrAFolderMeanwhileIsNotReplaced)
{
    for (Step step : {Step::Put, Step::Copy}) {
        folder.writeFile("dest.bin", kOld);
        channel->onProgress = [&](int notification) {
            if (notification == 1)
                OstrelTest::setReadOnly(folder.path("dest.bin"), true);
        };
        EXPECT_EQ(run(step), "ostrel: PERMISSION_DENIED: not replacing " + shown("dest.bin") + ": it is read-only")
            << stepName(step);
        EXPECT_EQ(folder.readFile("dest.bin"), kOld);
        EXPECT_TRUE(OstrelTest::isReadOnly(folder.path("dest.bin")));
        EXPECT_EQ(partials(), std::vector<std::string>());
        OstrelTest::setReadOnly(folder.path("dest.bin"), false);

        channel->onProgress = [&](int notification) {
            if (notification != 1)
                return;
            std::filesystem::remove(folder.path("dest.bin"));
            std::filesystem::create_directory(folder.path("dest.bin"));
        };
        EXPECT_EQ(run(step), "ostrel: NOT_A_FILE: not replacing " + shown("dest.bin") + ": it is a folder")
            << stepName(step);
        EXPECT_TRUE(std::filesystem::is_directory(folder.path("dest.bin")));
        EXPECT_EQ(partials(), std::vector<std::string>());
        std::filesystem::remove(folder.path("dest.bin"));
        channel->onProgress = nullptr;
    }
}

// The same made in the last moment, after the destination was looked at again and before
// it goes aside: the read-only file was removed, the folder moved to the aside name. What
// went aside is looked at there, and goes back.
TEST_F(ClientFileSteps, ADestinationMadeReadOnlyOrAFolderJustBeforeItGoesAsideIsNotReplaced)
{
    const struct {
        const char* made;
        std::function<void()> make;
        const char* line;
    } changes[] = {
        {"read-only", [&] { OstrelTest::setReadOnly(folder.path("dest.bin"), true); }, "PERMISSION_DENIED: not "
                                                                                          "replacing %s: it is read-only"},
        {"a folder",
         [&] {
             std::filesystem::remove(folder.path("dest.bin"));
             std::filesystem::create_directory(folder.path("dest.bin"));
             folder.writeFile("dest.bin/theirs.txt", "theirs");
         },
         "NOT_A_FILE: not replacing %s: it is a folder"},
    };
    for (Step step : {Step::Put, Step::Copy}) {
        for (const auto& change : changes) {
            const std::string what = std::string(stepName(step)) + " onto " + change.made;
            folder.writeFile("dest.bin", kOld);
            channel->before = onceAt("Rename", 1, false, change.make);
            std::string expected = std::string("ostrel: ") + change.line;
            expected.replace(expected.find("%s"), 2, shown("dest.bin"));
            EXPECT_EQ(run(step), expected) << what;
            channel->before = nullptr;
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << what;
            if (std::filesystem::is_directory(folder.path("dest.bin"))) {
                EXPECT_EQ(folder.readFile("dest.bin/theirs.txt"), "theirs") << what;
                std::filesystem::remove_all(folder.path("dest.bin"));
            } else {
                EXPECT_EQ(folder.readFile("dest.bin"), kOld) << what;
                EXPECT_TRUE(OstrelTest::isReadOnly(folder.path("dest.bin"))) << what;
                OstrelTest::setReadOnly(folder.path("dest.bin"), false);
            }
        }
    }
}

// Someone renames the destination's folder while the file is written and puts a link to
// another folder in its place. By its path, each step met another folder: the partial file
// stayed in the moved folder, and the old version that went aside and was removed was the
// other folder's file. Through the hold the whole step stays in the folder that was named
// (on Windows the hold keeps anyone from renaming it at all).
TEST_F(ClientFileSteps, TheDestinationsFolderRenamedAndReplacedByALinkMeanwhileLeadsNoStepElsewhere)
{
    for (Step step : {Step::Put, Step::Copy}) {
        const std::string what = stepName(step);
        std::error_code ignored;
        for (const char* made : {"d", "d-moved", "elsewhere"})
            std::filesystem::remove_all(folder.path(made), ignored);
        std::filesystem::create_directory(folder.path("d"));
        std::filesystem::create_directory(folder.path("elsewhere"));
        folder.writeFile("d/dest.bin", kOld);
        folder.writeFile("elsewhere/dest.bin", "elsewhere");
        HeldDestination held(*session, Kelm::URI("d/dest.bin"), "dest.bin");
        bool moved = false;
        channel->onProgress = [&](int notification) {
            if (notification != 1)
                return;
            std::error_code refused;
            std::filesystem::rename(folder.path("d"), folder.path("d-moved"), refused);
            moved = !refused;
            if (moved)
                madeLink(folder.path("elsewhere"), folder.path("d"), true);
        };
        if (step == Step::Put)
            putFile(*session, folder.path("src.bin"), held.location(), false, held.names());
        else
            copyFile(*session, Kelm::URI("src.bin"), held.location(), held.names());
        channel->onProgress = nullptr;
        const std::string named = moved ? "d-moved" : "d";
        EXPECT_TRUE(folder.readFile(named + "/dest.bin") == content) << what;
        EXPECT_EQ(namesIn(folder.path(named)), (std::set<std::string>{"dest.bin"})) << what;
        EXPECT_EQ(folder.readFile("elsewhere/dest.bin"), "elsewhere") << what;
        EXPECT_EQ(namesIn(folder.path("elsewhere")), (std::set<std::string>{"dest.bin"})) << what;
        // The hold keeps Windows from renaming the folder at all.
        EXPECT_EQ(moved, !kWindows) << what;
    }
}

// A source whose size or last-write time at the end is not that of the start gave a copy of
// no version of it: the copy fails and the old destination stays.
TEST_F(ClientFileSteps, ASourceThatChangesWhileItIsCopiedFailsTheCopyAndReplacesNothing)
{
    const struct {
        const char* change;
        std::function<void(const std::filesystem::path&)> apply;
    } changes[] = {
        {"grows", [](const std::filesystem::path& at) { std::ofstream(at, std::ios::binary | std::ios::app) << "more"; }},
        {"shrinks", [](const std::filesystem::path& at) { std::filesystem::resize_file(at, 100); }},
        {"is written again",
         [](const std::filesystem::path& at) {
             std::filesystem::last_write_time(at, std::filesystem::last_write_time(at) + std::chrono::seconds(10));
         }},
    };
    for (Step step : {Step::Put, Step::Copy, Step::Get}) {
        for (const auto& change : changes) {
            const std::string what = std::string(stepName(step)) + ": the source " + change.change;
            folder.writeFile("src.bin", content);
            folder.writeFile("dest.bin", kOld);
            channel->onProgress = [&](int notification) {
                if (notification == 1)
                    change.apply(folder.path("src.bin"));
            };
            const std::string source = step == Step::Put ? shownLocal("src.bin") : shown("src.bin");
            EXPECT_EQ(run(step), "ostrel: IN_USE: " + source + " changed while it was copied") << what;
            EXPECT_EQ(folder.readFile("dest.bin"), kOld) << what;
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << what;
        }
    }
}

// The partial file's name is one nobody can predict; should it be taken all the same, it is
// never written through or over: another name is taken.
TEST_F(ClientFileSteps, APartialNameFoundTakenIsNeverWrittenThroughOrOver)
{
    // A put creates its partial file new. (A copy asks first whether the name is free, by
    // the local path, which no interposed channel sees.)
    folder.writeFile("outside.txt", "outside");
    std::string planted;
    channel->before = [&](const std::string& operation, const Kelm::URI& location) {
        if (!planted.empty() || !isPartialName(location) || operation != "PutData")
            return;
        planted = lastName(location);
        if (!madeLink(folder.path("outside.txt"), folder.path(planted), false))
            folder.writeFile(planted, "a file of someone else's");
    };
    EXPECT_EQ(run(Step::Put), "succeeded");
    channel->before = nullptr;
    ASSERT_FALSE(planted.empty());
    EXPECT_TRUE(folder.readFile("dest.bin") == content);
    EXPECT_EQ(folder.readFile("outside.txt"), "outside");
    EXPECT_TRUE(folder.exists(planted));
    EXPECT_TRUE(folder.readFile(planted) != content);
}

// What a walk has seen of a new file's copy: its source is a file of this size and time,
// and nothing has the destination's name in a folder that the walk has just made.
AlreadySeen seenByAWalk()
{
    AlreadySeen seen;
    seen.sourceIsFile = true;
    seen.destinationMissing = true;
    seen.inFolderMade = true;
    return seen;
}

// Where nothing had the destination's name, the new version is renamed at once; a name that
// someone takes meanwhile is looked at then as any existing file is, whether the step looked
// at the start itself or a walk had seen the name free.
TEST_F(ClientFileSteps, ANameTakenWhileTheNewVersionIsWrittenIsLookedAtAsAnExistingFile)
{
    const struct {
        const char* intruder;
        bool exclusive;
        std::function<void(const std::filesystem::path&)> plant;
        const char* expected; // after "ostrel: ", with DEST for the destination
    } intruders[] = {
        {"a file", false, [](const std::filesystem::path& at) { std::ofstream(at, std::ios::binary) << "theirs"; },
         nullptr},
        {"a read-only file", false,
         [](const std::filesystem::path& at) {
             std::ofstream(at, std::ios::binary) << "theirs";
             OstrelTest::setReadOnly(at, true);
         },
         "PERMISSION_DENIED: not replacing DEST: it is read-only"},
        {"a folder", false, [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
         "NOT_A_FILE: not replacing DEST: it is a folder"},
        {"a file, for an exclusive put", true,
         [](const std::filesystem::path& at) { std::ofstream(at, std::ios::binary) << "theirs"; },
         "ALREADY_EXISTS: DEST exists already"},
    };
    for (bool byAWalk : {false, true}) {
        const AlreadySeen seen = byAWalk ? seenByAWalk() : AlreadySeen();
        for (Step step : {Step::Put, Step::Copy}) {
            for (const auto& intruder : intruders) {
                if (intruder.exclusive && step != Step::Put)
                    continue;
                const std::string what = std::string(stepName(step)) + (byAWalk ? " in a walk" : "") + " meeting "
                    + intruder.intruder;
                std::error_code ignored;
                OstrelTest::setReadOnly(folder.path("dest.bin"), false);
                std::filesystem::remove_all(folder.path("dest.bin"), ignored);
                channel->onProgress = [&](int notification) {
                    if (notification == 1)
                        intruder.plant(folder.path("dest.bin"));
                };
                std::string line = "succeeded";
                try {
                    if (step == Step::Put)
                        putFile(*session, folder.path("src.bin"), Kelm::URI("dest.bin"), intruder.exclusive,
                                TransferNames("dest.bin"), seen);
                    else
                        copyFile(*session, Kelm::URI("src.bin"), Kelm::URI("dest.bin"), TransferNames("dest.bin"),
                                 seen);
                } catch (const OstrelException& error) {
                    line = errorLine(error);
                }
                channel->onProgress = nullptr;
                if (!intruder.expected) {
                    EXPECT_EQ(line, "succeeded") << what;
                    EXPECT_TRUE(folder.readFile("dest.bin") == content) << what;
                } else {
                    std::string expected = std::string("ostrel: ") + intruder.expected;
                    expected.replace(expected.find("DEST"), 4, shown("dest.bin"));
                    EXPECT_EQ(line, expected) << what;
                    if (std::filesystem::is_regular_file(folder.path("dest.bin"))) {
                        EXPECT_EQ(folder.readFile("dest.bin"), "theirs") << what;
                    }
                }
                EXPECT_EQ(partials(), std::vector<std::string>()) << what;
            }
        }
    }
    OstrelTest::setReadOnly(folder.path("dest.bin"), false);
}

// The requests of one file's copy: the transfer and the rename where nothing has the name
// (the looks at the destination and the source are the client's own system calls); the
// old version's move aside and removal besides where a file is replaced.
TEST_F(ClientFileSteps, ACopyAsksTheChannelForTheTransferAndTheRenamesOnly)
{
    // The working directory is asked once a connection, not once a file.
    session->workingDirectory();
    std::vector<std::string> asked;
    channel->before = [&](const std::string& operation, const Kelm::URI&) { asked.push_back(operation); };
    const struct {
        Step step;
        bool replaces;
        bool byAWalk;
        std::vector<std::string> requests;
    } cases[] = {
        {Step::Put, false, false, {"PutData", "Rename"}},
        {Step::Put, false, true, {"PutData", "Rename"}},
        {Step::Copy, false, false, {"RemoteCopy", "Rename"}},
        {Step::Copy, false, true, {"RemoteCopy", "Rename"}},
        {Step::Get, false, true, {"GetData"}},
        {Step::Put, true, false, {"PutData", "Rename", "Rename", "RemoveFile"}},
        {Step::Copy, true, false, {"RemoteCopy", "Rename", "Rename", "RemoveFile"}},
        {Step::Get, true, false, {"GetData"}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(stepName(c.step)) + (c.replaces ? " replacing" : " new")
            + (c.byAWalk ? " in a walk" : "");
        std::error_code ignored;
        std::filesystem::remove(folder.path("dest.bin"), ignored);
        if (c.replaces)
            folder.writeFile("dest.bin", kOld);
        asked.clear();
        const AlreadySeen seen = c.byAWalk ? seenByAWalk() : AlreadySeen();
        if (c.step == Step::Put)
            putFile(*session, folder.path("src.bin"), Kelm::URI("dest.bin"), false, TransferNames("dest.bin"), seen);
        else if (c.step == Step::Copy)
            copyFile(*session, Kelm::URI("src.bin"), Kelm::URI("dest.bin"), TransferNames("dest.bin"), seen);
        else
            getFile(*session, Kelm::URI("src.bin"), folder.path("dest.bin"), TransferNames("dest.bin"), seen);
        EXPECT_EQ(asked, c.requests) << what;
        EXPECT_TRUE(folder.readFile("dest.bin") == content) << what;
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"dest.bin", "src.bin"})) << what;
    }
}

} // namespace

// Each press sequence runs in a child process of its own: a press that ends the program
// ends that child, and the exit code shows which way it went.
TEST(ClientInterruption, APressOutsideAnOperationEndsAtOnceWith130)
{
    EXPECT_EXIT(OstrelClient::Interruption::onInterrupt(), testing::ExitedWithCode(130), "");
}

TEST(ClientInterruption, DuringAnOperationTheFirstPressIsARequestAndTheSecondEndsAtOnce)
{
    using OstrelClient::Interruption;
    EXPECT_EXIT(
        {
            Interruption::AbortableScope operation;
            Interruption::onInterrupt();
            if (!Interruption::requested())
                std::_Exit(1);
            Interruption::onInterrupt();
            std::_Exit(2);
        },
        testing::ExitedWithCode(130), "");
}

TEST(ClientInterruption, OnTheWayOutTheOutcomeStandsUnlessPressedTwice)
{
    using OstrelClient::Interruption;
    EXPECT_EXIT(
        {
            Interruption::finishing();
            Interruption::onInterrupt();
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            Interruption::finishing();
            Interruption::onInterrupt();
            Interruption::onInterrupt();
            std::_Exit(7);
        },
        testing::ExitedWithCode(130), "");
}

TEST(ClientInterruption, EachSignalEndsTheProgramWith128AndItsNumber)
{
    using OstrelClient::Interruption;
    const struct {
        Interruption::Cause cause;
        int code;
    } cases[] = {{Interruption::Cause::Interrupt, 130},
                 {Interruption::Cause::HangUp, 129},
                 {Interruption::Cause::Terminate, 143},
                 {Interruption::Cause::BrokenPipe, 141}};
    for (const auto& c : cases) {
        EXPECT_EQ(Interruption::exitCodeOf(c.cause), c.code);
        EXPECT_EXIT(Interruption::onInterrupt(c.cause), testing::ExitedWithCode(c.code), "");
    }
}

TEST(ClientInterruption, DuringAnOperationASignalIsARequestWhoseCodeTheAbortExitsWith)
{
    using OstrelClient::Interruption;
    EXPECT_EXIT(
        {
            Interruption::AbortableScope operation;
            Interruption::onInterrupt(Interruption::Cause::Terminate);
            if (!Interruption::requested() || Interruption::exitCode() != 143
                || OstrelClient::exitCodeFor(KelmOstrel::ABORTED) != 143)
                std::_Exit(1);
            // The program's own writes to a closed pipe while the abort is under way.
            Interruption::onInterrupt(Interruption::Cause::BrokenPipe);
            Interruption::onInterrupt(Interruption::Cause::BrokenPipe);
            if (Interruption::exitCode() != 143)
                std::_Exit(2);
            // A second signal of another kind ends it at once, with its own code.
            Interruption::onInterrupt(Interruption::Cause::HangUp);
            std::_Exit(3);
        },
        testing::ExitedWithCode(129), "");
}

TEST(ClientInterruption, OnTheWayOutABrokenPipeIsNoPress)
{
    using OstrelClient::Interruption;
    EXPECT_EXIT(
        {
            Interruption::finishing();
            Interruption::onInterrupt(Interruption::Cause::BrokenPipe);
            Interruption::onInterrupt(Interruption::Cause::BrokenPipe);
            Interruption::onInterrupt(Interruption::Cause::Terminate);
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
}

