// What the channel does with symbolic links: it acts on the link itself, never changes
// what lies behind it, and reads the target only for data, size and times. The fixture is
// a site folder whose links lead out of it to read-only objects. Where the system makes no
// links (this Wine), each test says so and skips.
#include "FileFixtures.h"
#include "FileOpsFixture.h"
#include "support/SymbolicLink.h"

#include <cstdint>
#include <sstream>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// Win32 codes, as the records carry them.
constexpr std::int32_t kPathNotFound = 3;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kAlreadyExists = 183;

class LinksTest : public FileOpsTest {
protected:
    // site/link -> ../out/ro.txt (read-only), site/dlink -> ../out/rodir (read-only, one
    // file inside), site/dangling -> ../out/missing.
    void SetUp() override
    {
        FileOpsTest::SetUp();
        folder.makeDirectory("site");
        folder.makeDirectory("out");
        folder.writeFile("out/ro.txt", "guarded");
        folder.makeDirectory("out/rodir");
        folder.writeFile("out/rodir/inside.txt", "inside");
        setReadOnly(folder.path("out/ro.txt"), true);
        setReadOnly(folder.path("out/rodir"), true);
        std::string whyNot;
        if (!makeSymbolicLink(folder.path("site/link"), "../out/ro.txt", false, whyNot)
            || !makeSymbolicLink(folder.path("site/dlink"), "../out/rodir", true, whyNot)
            || !makeSymbolicLink(folder.path("site/dangling"), "../out/missing", false, whyNot))
            skipReason = whyNot;
    }

    void TearDown() override
    {
        // The temporary folder must be able to remove what the test left read-only.
        setReadOnly(folder.path("out/rodir"), false);
        setReadOnly(folder.path("out/ro.txt"), false);
    }

    void expectTargetsUntouched() const
    {
        EXPECT_TRUE(isReadOnly(folder.path("out/ro.txt")));
        EXPECT_TRUE(isReadOnly(folder.path("out/rodir")));
        EXPECT_EQ(folder.readFile("out/ro.txt"), "guarded");
        EXPECT_EQ(folder.readFile("out/rodir/inside.txt"), "inside");
    }

    std::string skipReason;
};

#define SKIP_WITHOUT_LINKS()                                                                                      \
    do {                                                                                                           \
        if (!skipReason.empty())                                                                                   \
            GTEST_SKIP() << "No symbolic links to test: " << skipReason;                                           \
    } while (false)

TEST_F(LinksTest, RemovingLinksToReadOnlyObjectsLeavesTheTargetsReadOnly)
{
    SKIP_WITHOUT_LINKS();
    channel->RemoveFile(Kelm::URI("site/link"));
    channel->RemoveDir(Kelm::URI("site/dlink"));

    bool exists = true;
    channel->FileNameExists(Kelm::URI("site/link"), exists);
    EXPECT_FALSE(exists);
    channel->FileNameExists(Kelm::URI("site/dlink"), exists);
    EXPECT_FALSE(exists);
    expectTargetsUntouched();
}

TEST_F(LinksTest, RenamingLinksToReadOnlyObjectsMovesTheLinksAndLeavesTheTargetsReadOnly)
{
    SKIP_WITHOUT_LINKS();
    channel->Rename(Kelm::URI("site/link"), Kelm::URI("site/link2"));
    channel->Rename(Kelm::URI("site/dlink"), Kelm::URI("site/dlink2"));

    std::ostringstream data;
    channel->GetData(Kelm::URI("site/link2"), data);
    EXPECT_EQ(data.str(), "guarded");
    DirListing entries;
    channel->GetDirListing(Kelm::URI("site/dlink2"), entries, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name.ToString(false), "inside.txt");
    expectTargetsUntouched();
}

TEST_F(LinksTest, RemoveFileOfAFolderLinkIsNotAFileAndKeepsTheLink)
{
    SKIP_WITHOUT_LINKS();
    const OstrelException error = caughtError([&] { channel->RemoveFile(Kelm::URI("site/dlink")); });
    EXPECT_EQ(error.category, NOT_A_FILE);
    EXPECT_EQ(error.protocolErrorCode, kAccessDenied);
    bool isDirectory = false;
    channel->IsDirectory(Kelm::URI("site/dlink"), isDirectory);
    EXPECT_TRUE(isDirectory);
    expectTargetsUntouched();
}

TEST_F(LinksTest, SizeAndTimesOfALinkAreItsTargets)
{
    SKIP_WITHOUT_LINKS();
    std::uint64_t size = 0;
    channel->GetFileSize(Kelm::URI("site/link"), size);
    EXPECT_EQ(size, 7u);
    setFileTimes(folder.path("out/ro.txt"), kFileTime2000, kFileTime2000);
    Kelm::TimeStamp created, modified, accessed;
    channel->GetTimeStamp(Kelm::URI("site/link"), created, modified, accessed);
    EXPECT_EQ(modified, Kelm::TimeStamp(kFileTime2000));

    const OstrelException error = caughtError([&] { channel->GetFileSize(Kelm::URI("site/dlink"), size); });
    EXPECT_EQ(error.category, NOT_A_FILE);
}

// The listing tells what is missing: a dangling link's target, a directory on the way, so
// the category, code and text all speak of a missing path.
TEST_F(LinksTest, ListingADanglingLinkIsAMissingPath)
{
    SKIP_WITHOUT_LINKS();
    bool exists = false;
    channel->FileNameExists(Kelm::URI("site/dangling"), exists);
    EXPECT_TRUE(exists) << "the link itself exists";

    const OstrelException error = caughtError([&] {
        DirListing entries;
        channel->GetDirListing(Kelm::URI("site/dangling"), entries, 1);
    });
    EXPECT_EQ(error.category, NOT_FOUND);
    EXPECT_EQ(error.protocolErrorCode, kPathNotFound);
    EXPECT_EQ(error.message, "Path was: " + completed("site/dangling"));

    const OstrelException toFile = caughtError([&] {
        DirListing entries;
        channel->GetDirListing(Kelm::URI("site/link"), entries, 1);
    });
    EXPECT_EQ(toFile.category, NOT_A_DIRECTORY);
}

// Deliberate: with no target to ask, queries answer for the link itself (it exists, is no
// folder, and has the size 0 of its own), as the system's attribute calls report it.
TEST_F(LinksTest, ADanglingLinkIsAnsweredForAsItselfAndNothingIsMadeThroughIt)
{
    SKIP_WITHOUT_LINKS();
    bool isDirectory = true;
    channel->IsDirectory(Kelm::URI("site/dangling"), isDirectory);
    EXPECT_FALSE(isDirectory);
    std::uint64_t size = 1;
    channel->GetFileSize(Kelm::URI("site/dangling"), size);
    EXPECT_EQ(size, 0u);

    std::ostringstream data;
    const OstrelException read = caughtError([&] { channel->GetData(Kelm::URI("site/dangling"), data); });
    EXPECT_EQ(read.category, NOT_FOUND);
    const OstrelException made = caughtError([&] { channel->MkDir(Kelm::URI("site/dangling")); });
    EXPECT_EQ(made.category, ALREADY_EXISTS);
    const OstrelException removedAsFolder = caughtError([&] { channel->RemoveDir(Kelm::URI("site/dangling")); });
    EXPECT_EQ(removedAsFolder.category, NOT_A_DIRECTORY);

    channel->RemoveFile(Kelm::URI("site/dangling"));
    bool exists = true;
    channel->FileNameExists(Kelm::URI("site/dangling"), exists);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(folder.exists("out/missing"));
}

TEST_F(LinksTest, RenamingOntoADanglingLinkIsAlreadyExists)
{
    SKIP_WITHOUT_LINKS();
    folder.writeFile("site/f.txt", "f");
    const OstrelException error =
        caughtError([&] { channel->Rename(Kelm::URI("site/f.txt"), Kelm::URI("site/dangling")); });
    EXPECT_EQ(error.category, ALREADY_EXISTS);
    EXPECT_EQ(error.protocolErrorCode, kAlreadyExists);
    EXPECT_EQ(folder.readFile("site/f.txt"), "f");
    EXPECT_FALSE(folder.exists("out/missing"));
}

// The file calls take ".." from the text of an absolute location, as from a relative one
// resolved against the working directory: the link before it is gone with it, unfollowed, so
// "site/dlink/.." is "site" in both spellings, never the folder that holds the target.
TEST_F(LinksTest, ParentOfAFolderLinkIsTheSiteInEverySpelling)
{
    SKIP_WITHOUT_LINKS();
    folder.writeFile("site/x.txt", "inside");
    folder.writeFile("out/x.txt", "outside");
    for (const std::string& location : {std::string("site/dlink/../x.txt"), completed("site/dlink/../x.txt")}) {
        SCOPED_TRACE(location);
        std::ostringstream data;
        channel->GetData(Kelm::URI(location), data);
        EXPECT_EQ(data.str(), "inside");
    }

    std::istringstream content("new");
    channel->PutData(content, Kelm::URI(completed("site/dlink/../new.txt")), true);
    EXPECT_EQ(folder.readFile("site/new.txt"), "new");
    EXPECT_FALSE(folder.exists("out/new.txt"));
    expectTargetsUntouched();
}

TEST_F(LinksTest, ListingShowsFolderLinksAsFoldersAndFileLinksAsEmptyFiles)
{
    SKIP_WITHOUT_LINKS();
    DirListing entries;
    channel->GetDirListing(Kelm::URI("site"), entries, 1);
    ASSERT_EQ(entries.size(), 3u);
    for (const DirEntry& entry : entries) {
        SCOPED_TRACE(entry.name.ToString(false));
        // Entries describe the links themselves, as the system's search reports them.
        if (entry.name.ToString(false) == "dlink") {
            EXPECT_EQ(entry.kind, ENTRY_DIRECTORY);
        } else {
            EXPECT_EQ(entry.kind, ENTRY_FILE);
            EXPECT_EQ(entry.size, 0);
        }
    }
}

} // namespace
} // namespace OstrelTest
