// The client's text-producing parts, which the end-to-end tests see only through a few
// cases: error lines and exit codes, times, JSON text, shell words, locations and the
// progress line, what a failed transfer says of its destination, and system errors.

#include "host/ErrorReport.h"
#include "host/JsonText.h"
#include "host/Locations.h"
#include "host/ProgressMeter.h"
#include "host/ShellWords.h"
#include "host/SystemError.h"
#include "host/TimeFormat.h"
#include "host/TransferOutcome.h"

#include "host/LocalFileBuffer.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>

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
        {"FILE:relative", true, "FILE:relative"},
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

TEST(ClientLocalFileBuffer, AFileThatCannotBeOpenedSaysWhyInThePlatformsTerms)
{
    TempFolder folder;
    LocalFileBuffer buffer;
    EXPECT_FALSE(buffer.open(folder.path("no-such-folder/x"), LocalFileBuffer::Mode::CreateOrTruncate));
    EXPECT_EQ(buffer.failure().code, kNoFolderCode);
    EXPECT_EQ(buffer.failure().category, KelmOstrel::NOT_FOUND);
    EXPECT_FALSE(buffer.failure().text.empty());
}

TEST(ClientLocalFileBuffer, ReadsBackWhatWasWrittenAndTellsItsPositionAndSize)
{
    TempFolder folder;
    const std::string content = seededBytes(200 * 1024 + 17);
    {
        LocalFileBuffer buffer;
        ASSERT_TRUE(buffer.open(folder.path("f.bin"), LocalFileBuffer::Mode::CreateOrTruncate));
        std::ostream out(&buffer);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        ASSERT_TRUE(out.good());
        ASSERT_TRUE(buffer.close());
    }
    LocalFileBuffer buffer;
    ASSERT_TRUE(buffer.open(folder.path("f.bin"), LocalFileBuffer::Mode::Read));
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
TEST(ClientLocalFileBuffer, AWriteOntoAFullDeviceFailsTheStreamAndKeepsNoSpace)
{
    LocalFileBuffer buffer;
    ASSERT_TRUE(buffer.open("/dev/full", LocalFileBuffer::Mode::CreateOrTruncate));
    std::ostream out(&buffer);
    const std::string block(100 * 1024, 'x');
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(buffer.close());
    EXPECT_EQ(buffer.failure().category, KelmOstrel::NO_SPACE);
    EXPECT_EQ(buffer.failure().code, ENOSPC);
    EXPECT_EQ(buffer.failure().text, std::strerror(ENOSPC));
}
#endif

} // namespace
