// The client's text-producing parts, which the end-to-end tests see only through a few
// cases: error lines and exit codes, times, JSON text, shell words, locations and the
// progress line, what a failed transfer says of its destination, and system errors.

#include "host/ErrorReport.h"
#include "host/Interruption.h"
#include "host/JsonText.h"
#include "host/LocalFiles.h"
#include "host/LocalLinks.h"
#include "host/LocalPath.h"
#include "host/Locations.h"
#include "host/ProgressMeter.h"
#include "host/ShellWords.h"
#include "host/SystemError.h"
#include "host/TimeFormat.h"
#include "host/TransferOutcome.h"

#include "host/LocalReadBuffer.h"
#include "support/CaughtError.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace OstrelClient;
using OstrelTest::TempFolder;
using OstrelTest::seededBytes;
using KelmOstrel::OstrelException;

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

TEST(ClientErrorLine, LeavesOutEmptyPartsTrimsTheSystemTextAndHidesCredentials)
{
    const struct {
        OstrelException error;
        const char* line;
    } cases[] = {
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorLine(c.error), c.line);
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

#if defined(_WIN32)
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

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

TEST(ClientLocations, LocalNameKeysJoinTheNamesThatTheSystemTakesAsOne)
{
    const struct {
        const char* first;
        const char* second;
    } sameOnWindows[] = {{"A.txt", "a.txt"}, {"a.", "a"}, {"a ", "a"}, {"\xC3\x9Cmlaut", "\xC3\xBCmlaut"}};
    for (const auto& c : sameOnWindows)
        EXPECT_EQ(localNameKey(c.first) == localNameKey(c.second), kWindows) << c.first << " " << c.second;
    EXPECT_NE(localNameKey("a.txt"), localNameKey("b.txt"));
    EXPECT_NE(localNameKey(".hidden"), localNameKey("hidden"));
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

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        names.insert(OstrelTest::TempFolder::utf8(entry.path().filename()));
    return names;
}

// Whether the test could make a link; Wine's CreateSymbolicLinkW reports success and makes none.
bool madeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool toFolder)
{
    std::error_code error;
    if (toFolder)
        std::filesystem::create_directory_symlink(target, link, error);
    else
        std::filesystem::create_symlink(target, link, error);
    if (!error && std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)))
        return true;
    std::cout << "skipped the link part: this system made no link (" << error.message()
              << "); the end-to-end tests plant Unix links for the Windows build\n";
    return false;
}

#if !defined(_WIN32)
// A name the channel listed as text must reach the very bytes that the folder holds,
// also where they are not valid UTF-8.
TEST(ClientLocalPath, ListedNamesBecomeTheFoldersOwnBytes)
{
    const std::string names[] = {"plain.txt", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "bad\xE9" "byte", "\xFF\xFE"};
    for (const std::string& bytes : names) {
        const std::string listed = Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(bytes));
        EXPECT_EQ(localPath(listed).native(), bytes);
    }
}
#endif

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

TEST(ClientLocalOutput, AFailedWriteIsReportedWithTheSystemsReason)
{
#if defined(_WIN32)
    std::cout << "skipped: Windows has no device that refuses writes for lack of space\n";
#else
    if (!std::filesystem::exists("/dev/full")) {
        std::cout << "skipped: this system has no /dev/full\n";
        return;
    }
    LocalOutput output("/dev/full");
    output.stream() << std::string(200000, 'x');
    KelmOstrel::OstrelException caught = OstrelTest::caughtError([&] { output.commit(); });
    EXPECT_EQ(caught.category, KelmOstrel::NO_SPACE) << caught.message;
    EXPECT_EQ(caught.protocolErrorCode, ENOSPC);
    EXPECT_EQ(caught.systemMessage, std::strerror(ENOSPC));
#endif
}

// Links seen by their local paths, never followed (on Windows links need a system that makes them).
TEST(ClientLocalLinks, AnObjectIsSeenItselfNotWhatItLeadsTo)
{
    OstrelTest::TempFolder folder;
    folder.writeFile("file.txt", "x");
    folder.makeDirectory("folder");
    EXPECT_FALSE(localLinkInfo(folder.path("file.txt")).isLink);
    EXPECT_FALSE(localLinkInfo(folder.path("folder")).isLink);
    EXPECT_FALSE(localLinkInfo(folder.path("missing")).isLink);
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
        LocalLinkInfo link = localLinkInfo(folder.path(c.name));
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

// The platform's own code for a full disk and for a missing folder, with the system's text.
#if defined(_WIN32)
constexpr int kNoSpaceCode = 112;  // ERROR_DISK_FULL
constexpr int kNoFolderCode = 3;   // ERROR_PATH_NOT_FOUND
#else
constexpr int kNoSpaceCode = ENOSPC;
constexpr int kNoFolderCode = ENOENT;
#endif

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

TEST(ClientLocalReadBuffer, ReadsTheFileAndTellsItsPositionAndSize)
{
    TempFolder folder;
    const std::string content = seededBytes(200 * 1024 + 17);
    folder.writeFile("f.bin", content);
    LocalReadBuffer buffer;
    ASSERT_TRUE(buffer.open(folder.path("f.bin")));
    std::istream in(&buffer);
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 0);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), static_cast<std::streamoff>(content.size()));
    in.seekg(0);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, content);
    in.clear();
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), static_cast<std::streamoff>(content.size()));
    EXPECT_FALSE(buffer.failed());
}

#if !defined(_WIN32)
TEST(ClientLocalReadBuffer, AFailedReadFailsTheStreamInsteadOfEndingItAndKeepsTheReason)
{
    // A folder opens for reading on POSIX; its first read fails.
    TempFolder folder;
    LocalReadBuffer buffer;
    ASSERT_TRUE(buffer.open(folder.path()));
    std::istream in(&buffer);
    char block[16];
    in.read(block, sizeof block);
    EXPECT_TRUE(in.bad());
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(buffer.failure().code, EISDIR);
    EXPECT_EQ(buffer.failure().category, KelmOstrel::NOT_A_FILE);
}
#endif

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

#if !defined(_WIN32)
// The handlers as installed: each signal reaches them, and one that the program was started
// with ignored (nohup) stays ignored.
TEST(ClientInterruption, TheSignalsReachTheHandlerUnlessStartedIgnored)
{
    using OstrelClient::Interruption;
    const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
    for (int number : signals) {
        EXPECT_EXIT(
            {
                Interruption::install();
                Interruption::AbortableScope operation;
                ::raise(number);
                std::_Exit(Interruption::requested() ? Interruption::exitCode() : 1);
            },
            testing::ExitedWithCode(128 + number), "")
            << number;
    }
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            Interruption::install();
            ::raise(SIGHUP);
            std::_Exit(5);
        },
        testing::ExitedWithCode(5), "");
}
#endif
