// The read-only attribute: reported, changed, and holding for writes and deletes.
#include "Win32LayerFixture.h"

#include <Kelm/Transcoder.h>

namespace OstrelTest {
namespace {

using ReadOnlyTest = Win32LayerTest;

// A path whose attributes cannot be read counts as not having the attribute, so an EXPECT_FALSE on
// this also passes for a file that is missing.
bool hasAttribute(const std::wstring& path, DWORD attribute)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed call would
    // seem to carry whichever attribute is asked for.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

TEST_F(ReadOnlyTest, ObjectsWithoutWritePermissionAreReadOnly)
{
    EXPECT_TRUE(hasAttribute(path("readonly.txt"), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(hasAttribute(path("file.txt"), FILE_ATTRIBUTE_READONLY));
    // The skip stands after the file checks so that those still run under Wine.
    if (runningUnderWine())
        GTEST_SKIP() << "Wine's SetFileAttributesW leaves a directory writable, so no directory is read-only there";
    EXPECT_EQ(GetFileAttributesW(path("rodir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

TEST_F(ReadOnlyTest, PlainFilesAndDirectoriesCarryTheUsualAttributes)
{
    // Compared whole rather than by bit, so an extra attribute fails as well as a missing one.
    EXPECT_EQ(GetFileAttributesW(path("file.txt").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(path("dir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(ReadOnlyTest, SettingTheAttributeRefusesWritingAndDeletingButNotReading)
{
    ASSERT_TRUE(SetFileAttributesW(path("file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(hasAttribute(path("file.txt"), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileW(path("file.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE reader = openFile(path("file.txt"), GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    // Only the opens for writing depend on this; the refused delete and the permitted read are
    // already checked.
    if (!readOnlyIsEnforced())
        GTEST_SKIP() << "the read-only attribute is not enforced on opens here (Wine running as root)";
    // CREATE_ALWAYS and TRUNCATE_EXISTING both empty an existing file, so a layer that truncated
    // before it checked the attribute would lose the "hello" that the last line looks for.
    EXPECT_EQ(openFile(path("file.txt"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openFile(path("file.txt"), GENERIC_WRITE, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
}

TEST_F(ReadOnlyTest, ClearingTheAttributeAllowsWritingAndDeletingAgain)
{
    ASSERT_TRUE(SetFileAttributesW(path("readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(hasAttribute(path("readonly.txt"), FILE_ATTRIBUTE_READONLY));
    // OPEN_EXISTING keeps the contents and writing starts at offset 0, so the single byte "K"
    // turns "keep" into "Keep".
    HANDLE writer = openFile(path("readonly.txt"), GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, "K", 1, &written, nullptr));
    // Closed before the delete, because Windows can refuse to delete a file that is still open.
    CloseHandle(writer);
    EXPECT_EQ(temp.readFile("readonly.txt"), "Keep");
    EXPECT_TRUE(DeleteFileW(path("readonly.txt").c_str()));
}

TEST_F(ReadOnlyTest, ReadOnlyDirectoryIsClearedLikeAFile)
{
    ASSERT_TRUE(SetFileAttributesW(path("rodir").c_str(), FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(path("rodir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(ReadOnlyTest, MovingAReadOnlyFileKeepsTheAttribute)
{
    // A rename is allowed where a delete is refused: the attribute guards the file's contents and
    // its removal, not its name.
    ASSERT_TRUE(MoveFileW(path("readonly.txt").c_str(), path("moved.txt").c_str()));
    EXPECT_TRUE(hasAttribute(path("moved.txt"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(temp.readFile("moved.txt"), "keep");
}

} // namespace
} // namespace OstrelTest
