// Symbolic links as Windows documents them: opening reaches the target, while queries,
// attribute changes, deletion and moves act on the link itself. The same expectations hold
// for our POSIX layer with POSIX links and for kernel32 with links it made itself; where
// the system cannot make a link the test says so and skips.
//
// Wine itself follows Unix links transparently, reporting their targets to every call; the
// layer deliberately follows the semantics Windows documents for its own links instead.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"
#include "support/SymbolicLink.h"

#include <string>

namespace OstrelTest {
namespace {

class SymbolicLinkTest : public Win32LayerTest {
protected:
    // Skips the test, saying why, where the system makes no links.
    void link(const std::string& name, const std::string& target, bool toDirectory)
    {
        std::string whyNot;
        if (!makeSymbolicLink(native(name), target, toDirectory, whyNot))
            skipReason = whyNot;
    }

    std::string skipReason;
};

#define LINK_OR_SKIP(name, target, toDirectory)                                                                   \
    do {                                                                                                           \
        link(name, target, toDirectory);                                                                           \
        if (!skipReason.empty())                                                                                   \
            GTEST_SKIP() << "No symbolic links to test: " << skipReason;                                           \
    } while (false)

constexpr DWORD kKindBits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

TEST_F(SymbolicLinkTest, AttributeQueriesReportTheLinkItself)
{
    LINK_OR_SKIP("tofile", "file.txt", false);
    LINK_OR_SKIP("todir", "full", true);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path("tofile").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes & kKindBits, static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    // The link's own size, not the five bytes of its target.
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // A Windows link records whether it is a directory link; a POSIX link does not, so the
    // layer follows it only to tell which, and reports the link itself.
    EXPECT_EQ(GetFileAttributesW(path("todir").c_str()) & kKindBits, kKindBits);
}

TEST_F(SymbolicLinkTest, SearchReportsLinksWithTheSymbolicLinkTag)
{
    LINK_OR_SKIP("tofile", "file.txt", false);
    LINK_OR_SKIP("todir", "full", true);

    const SearchResult result = searchAll(path("to*"));
    ASSERT_TRUE(result.find(L"tofile"));
    ASSERT_TRUE(result.find(L"todir"));
    const WIN32_FIND_DATAW& toFile = result.find(L"tofile")->data;
    const WIN32_FIND_DATAW& toDirectory = result.find(L"todir")->data;
    EXPECT_EQ(toFile.dwFileAttributes & kKindBits, static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(toFile.dwReserved0, static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK));
    EXPECT_EQ(toFile.nFileSizeLow, 0u);
    EXPECT_EQ(toDirectory.dwFileAttributes & kKindBits, kKindBits);
    EXPECT_EQ(toDirectory.dwReserved0, static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK));

    // Followed: a link on the way to a name is reparsed on Windows, so a search inside a
    // directory link lists its target.
    const SearchResult inside = searchAll(path("todir") + kWin32Separator + L"*");
    EXPECT_TRUE(inside.find(L"inner.txt"));
}

// Followed: opening is how Windows reaches a link's data, and a handle the way to ask for
// its target's size and times.
TEST_F(SymbolicLinkTest, OpeningALinkReachesItsTargetUnlessTheLinkIsAskedFor)
{
    LINK_OR_SKIP("tofile", "file.txt", false);

    HANDLE target = openFile(path("tofile"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(target, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(target, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    BY_HANDLE_FILE_INFORMATION information;
    ASSERT_TRUE(GetFileInformationByHandle(target, &information));
    EXPECT_EQ(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(information.nFileSizeLow, 5u);
    CloseHandle(target);

    HANDLE itself = openFile(path("tofile"), 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(itself, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(itself, &information));
    EXPECT_NE(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    CloseHandle(itself);
}

TEST_F(SymbolicLinkTest, ChangingALinksAttributesLeavesTheTargetReadOnly)
{
    LINK_OR_SKIP("toreadonly", "readonly.txt", false);
    LINK_OR_SKIP("torodir", "rodir", true);

    for (const char* name : {"toreadonly", "torodir"}) {
        SCOPED_TRACE(name);
        // A link has attributes of its own: the target's read-only attribute is not its.
        const DWORD attributes = GetFileAttributesW(path(name).c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_TRUE(SetFileAttributesW(path(name).c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)));
    }
    EXPECT_NE(GetFileAttributesW(path("readonly.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(GetFileAttributesW(path("rodir").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(SymbolicLinkTest, DeletingRemovesTheLinkAndNeverTheTarget)
{
    LINK_OR_SKIP("tofile", "file.txt", false);
    LINK_OR_SKIP("toreadonly", "readonly.txt", false);
    LINK_OR_SKIP("todir", "full", true);

    EXPECT_EQ(outcome(DeleteFileW(path("tofile").c_str())), kSucceeded);
    EXPECT_EQ(outcome(DeleteFileW(path("toreadonly").c_str())), kSucceeded);
    // A directory link is no file to DeleteFileW; RemoveDirectoryW removes the link only.
    EXPECT_EQ(outcome(DeleteFileW(path("todir").c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(temp.exists("todir"));
    EXPECT_EQ(outcome(RemoveDirectoryW(path("todir").c_str())), kSucceeded);

    EXPECT_FALSE(temp.exists("tofile"));
    EXPECT_FALSE(temp.exists("toreadonly"));
    EXPECT_EQ(attributesOutcome(path("todir")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
    EXPECT_EQ(temp.readFile("readonly.txt"), "keep");
    EXPECT_EQ(temp.readFile("full/inner.txt"), "inner");
}

TEST_F(SymbolicLinkTest, RemovingAFileLinkAsADirectoryIsNoDirectory)
{
    LINK_OR_SKIP("tofile", "file.txt", false);
    EXPECT_EQ(outcome(RemoveDirectoryW(path("tofile").c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_NE(GetFileAttributesW(path("tofile").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SymbolicLinkTest, MovingMovesTheLink)
{
    LINK_OR_SKIP("todir", "full", true);
    ASSERT_EQ(outcome(MoveFileW(path("todir").c_str(), path("moved").c_str())), kSucceeded);
    EXPECT_EQ(GetFileAttributesW(path("moved").c_str()) & kKindBits, kKindBits);
    EXPECT_EQ(temp.readFile("full/inner.txt"), "inner");
    EXPECT_EQ(attributesOutcome(path("todir")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SymbolicLinkTest, ADanglingLinkExistsAndTakesItsName)
{
    LINK_OR_SKIP("dangling", "missing-target", false);

    const DWORD attributes = GetFileAttributesW(path("dangling").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & kKindBits, static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(outcome(MoveFileW(path("file.txt").c_str(), path("dangling").c_str())),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
    // What a search inside it misses is the target, a directory on the way.
    EXPECT_EQ(searchOutcome(path("dangling") + kWin32Separator + L"*"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A POSIX link does not record whether it was meant for a directory; with no target to
    // tell, the layer takes a dangling link for a file link, as this one is.
    EXPECT_EQ(outcome(RemoveDirectoryW(path("dangling").c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(outcome(DeleteFileW(path("dangling").c_str())), kSucceeded);
    EXPECT_EQ(attributesOutcome(path("dangling")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace OstrelTest
