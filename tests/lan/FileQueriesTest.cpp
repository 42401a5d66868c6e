/*
 * Tests the channel's read-only questions about a path: existence, kind, size and time stamps.
 * Each test starts from a fresh SetUp that puts one ten-byte file and one directory into the
 * folder, asks through the channel using a URI, and compares the output arguments or the caught
 * exception. Output variables are mostly preset to a value the right answer would not have, or to
 * a marker that a failing call must leave alone.
 */
#include "FileFixtures.h"
#include "FileOpsFixture.h"

#include <cstdint>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

class FileQueriesTest : public FileOpsTest {
protected:
    void SetUp() override
    {
        FileOpsTest::SetUp();
        // The ten bytes are the size that the tests below expect for this file.
        folder.writeFile("file.txt", "0123456789");
        folder.makeDirectory("folder");
    }
};

struct ExistenceCase {
    const char* name;
    bool exists;
    bool isDirectory;
};

TEST_F(FileQueriesTest, FileNameExistsAndIsDirectoryAnswerForFilesAndDirectories)
{
    const ExistenceCase cases[] = {
        {"file.txt", true, false},
        {"folder", true, true},
        {"folder/", true, true},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start as the opposite of what the row expects, so a call that writes no answer
        // fails the test.
        bool exists = false, isDirectory = !c.isDirectory;
        channel->FileNameExists(Kelm::URI(c.name), exists);
        channel->IsDirectory(Kelm::URI(c.name), isDirectory);
        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(isDirectory, c.isDirectory);
    }
}

// An absolute location goes to the file calls with its dot segments, and both systems take
// them from the text before the disk is asked: a missing folder or a file before ".." names
// what the relative spelling, resolved by the URI's rules, names.
TEST_F(FileQueriesTest, AnAbsoluteLocationWithDotSegmentsNamesWhatTheRelativeSpellingNames)
{
    for (const char* spelling : {"missing/../file.txt", "file.txt/../file.txt", "folder/./../file.txt"}) {
        // Each spelling is asked twice, once relative and once completed to an absolute location,
        // and both must reach the same ten-byte file.
        for (const std::string& location : {std::string(spelling), completed(spelling)}) {
            SCOPED_TRACE(location);
            bool exists = false;
            channel->FileNameExists(Kelm::URI(location), exists);
            EXPECT_TRUE(exists);
            std::uint64_t size = 0;
            channel->GetFileSize(Kelm::URI(location), size);
            EXPECT_EQ(size, 10u);
        }
    }
}

// A missing object, also below a missing directory, is an answer; IsDirectory has none.
TEST_F(FileQueriesTest, MissingNamesAnswerFalseForExistenceAndRaiseNotFoundForKind)
{
    const struct {
        const char* name;
        // Win32 tells the two apart: 2 when only the last name is missing, 3 when a directory on
        // the way to it is missing.
        std::int32_t win32Code;
    } cases[] = {{"missing.txt", 2}, {"missing-folder/inner.txt", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts true, so the false must come from the call itself.
        bool exists = true;
        channel->FileNameExists(Kelm::URI(c.name), exists);
        EXPECT_FALSE(exists);

        bool isDirectory = false;
        const OstrelException error = caughtError([&] { channel->IsDirectory(Kelm::URI(c.name), isDirectory); });
        EXPECT_EQ(error.category, NOT_FOUND);
        EXPECT_EQ(error.protocolErrorCode, c.win32Code);
        EXPECT_EQ(error.systemErrorCode, c.win32Code);
        // The error names the completed location, although the call was given a relative one.
        EXPECT_EQ(error.uri.ToString(false), completed(c.name));
        EXPECT_EQ(error.message, "Path was: " + completed(c.name));
    }
}

// Only "no such object" is an answer; a malformed name says nothing about existence.
// (A refused access is checked as an unprivileged user with the other refusals.)
TEST_F(FileQueriesTest, FileNameExistsRaisesAMalformedName)
{
    const char* name = malformedFileName();
    if (!name)
        GTEST_SKIP() << "every name but one with NUL is well formed on this system";
    // True is the marker here: a call that wrote false before raising would be caught by the last
    // check.
    bool exists = true;
    const OstrelException error = caughtError([&] { channel->FileNameExists(Kelm::URI(name), exists); });
    EXPECT_EQ(error.category, INVALID_PATH);
    EXPECT_EQ(error.protocolErrorCode, 123);
    EXPECT_TRUE(exists) << "the answer is left alone";
}

TEST_F(FileQueriesTest, GetFileSizeGivesTheFull64BitLength)
{
    // 5 GiB + 3 is 5368709123, which needs more than 32 bits; a length cut to its low 32 bits
    // would come out as 1073741827. The file is sparse, so the test need not write that much data.
    const std::uint64_t fiveGiBAndThree = (std::uint64_t(5) << 30) + 3;
    makeSparseFile(folder.path("huge.bin"), fiveGiBAndThree);
    const struct {
        const char* name;
        std::uint64_t size;
    } cases[] = {{"file.txt", 10}, {"huge.bin", fiveGiBAndThree}};
    for (const auto& c : cases) {
        std::uint64_t size = 0;
        channel->GetFileSize(Kelm::URI(c.name), size);
        EXPECT_EQ(size, c.size) << c.name;
    }
}

TEST_F(FileQueriesTest, GetFileSizeOnADirectoryIsNotAFile)
{
    // 7 is neither zero nor a size set up here, so any write to it before the exception shows.
    std::uint64_t size = 7;
    const OstrelException error = caughtError([&] { channel->GetFileSize(Kelm::URI("folder"), size); });
    EXPECT_EQ(error.category, NOT_A_FILE);
    EXPECT_EQ(error.message, "can't get size for non-file.");
    EXPECT_EQ(error.uri.ToString(false), completed("folder"));
    EXPECT_EQ(size, 7u) << "the answer is left alone";
}

TEST_F(FileQueriesTest, GetTimeStampGivesRawFileTimesOfFilesAndDirectories)
{
    // 2000 had 366 days, so this is 2001-01-01 00:00 UTC, 126227808000000000. It differs from the
    // write time so that swapped answers are noticed. The 64-bit factor comes first because the
    // product, 316224000000000, does not fit in 32 bits.
    const std::int64_t accessedIn2001 = kFileTime2000 + std::int64_t(366) * 24 * 3600 * 10000000;
    for (const char* name : {"file.txt", "folder"}) {
        SCOPED_TRACE(name);
        setFileTimes(folder.path(name), kFileTime2000, accessedIn2001);
        Kelm::TimeStamp created, modified, accessed;
        channel->GetTimeStamp(Kelm::URI(name), created, modified, accessed);
        EXPECT_EQ(modified.GetValue(), 125911584000000000LL);
        EXPECT_EQ(accessed.GetValue(), accessedIn2001);
        // setFileTimes leaves the creation time to the system, so no exact value can be expected.
        EXPECT_GT(created.GetValue(), 0);
    }
}

TEST_F(FileQueriesTest, GetTimeStampOfAMissingFileIsNotFound)
{
    // Only modified gets a marker, 42, to show that the failed call did not write it.
    Kelm::TimeStamp created, modified(42), accessed;
    const OstrelException error =
        caughtError([&] { channel->GetTimeStamp(Kelm::URI("missing.txt"), created, modified, accessed); });
    EXPECT_EQ(error.category, NOT_FOUND);
    EXPECT_EQ(error.message, "Path was: " + completed("missing.txt"));
    EXPECT_EQ(modified.GetValue(), 42) << "the answers are left alone";
}

} // namespace
} // namespace OstrelTest
