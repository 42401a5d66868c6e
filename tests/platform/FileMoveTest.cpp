// MoveFileW: renames, and moves to another file system.
#include "Win32LayerFixture.h"

#include "support/TempFolder.h"

#include <atomic>
#include <system_error>

namespace OstrelTest {
namespace {

using FileMoveTest = Win32LayerTest;

TEST_F(FileMoveTest, RenamesAFileWithItsContents)
{
    // Source and target lie in different folders of one file system, so the move must carry the
    // file across folders, not just change its last name.
    ASSERT_TRUE(MoveFileW(path("file.txt").c_str(), path("dir/renamed.txt").c_str()));
    EXPECT_FALSE(temp.exists("file.txt"));
    EXPECT_EQ(temp.readFile("dir/renamed.txt"), "hello");
}

TEST_F(FileMoveTest, RenamesADirectoryWithItsContents)
{
    // The entry inside is looked up under the new name, which shows that the folder moved as a
    // whole with what it holds.
    ASSERT_TRUE(MoveFileW(path("full").c_str(), path("moved").c_str()));
    EXPECT_FALSE(temp.exists("full"));
    EXPECT_EQ(temp.readFile("moved/inner.txt"), "inner");
}

TEST_F(FileMoveTest, FailedMoveLeavesBothNamesAsTheyWere)
{
    // MoveFileW does not replace an existing target. A plain POSIX rename would do so silently, so
    // the contents of both files are checked afterwards.
    EXPECT_FALSE(MoveFileW(path("file.txt").c_str(), path("full/inner.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
    EXPECT_EQ(temp.readFile("full/inner.txt"), "inner");
}

// A folder on another file system, emptied afterwards.
class OtherFileSystemFolder {
public:
    // Leaves the folder name empty when there is no other file system or the directory cannot be
    // made. A test has to ask available() first and skip, since path() and native() build on that
    // name without checking it.
    explicit OtherFileSystemFolder(const std::filesystem::path& beside)
    {
        const std::optional<std::filesystem::path> base = folderOnAnotherFileSystem(beside);
        if (!base)
            return;
        // Shared by all objects of the process, so two folders made beside the same temporary
        // folder still get different names.
        static std::atomic<int> counter{0};
        folder = *base / ("ostrel-move-" + beside.filename().string() + "-" + std::to_string(counter++));
        std::error_code error;
        // create_directory also returns false, without an error, when the directory is already
        // there. Clearing the name then keeps the destructor from deleting a folder that this
        // object did not make.
        if (!std::filesystem::create_directory(folder, error))
            folder.clear();
    }
    // Makes the entries writable before removing them, because Windows does not delete a read-only
    // file and the read-only case moves one here. The error_code overloads keep the file system
    // calls from throwing out of a destructor.
    ~OtherFileSystemFolder()
    {
        if (folder.empty())
            return;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            SetFileAttributesW(win32Path(it->path()).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(folder, error);
    }
    bool available() const { return !folder.empty(); }
    std::wstring path(const std::string& name) const { return win32Path(folder) + kWin32Separator + win32Path(name); }
    std::filesystem::path native(const std::string& name) const { return folder / name; }

private:
    // Empty means that there is no folder to use or remove; otherwise this object made the folder
    // and removes it.
    std::filesystem::path folder;
};

struct CrossMoveCase {
    const char* name;
    bool readOnly;
};

const CrossMoveCase kCrossMoveCases[] = {
    {"Writable", false},
    {"ReadOnly", true},
};

class CrossFileSystemMoveTest : public Win32LayerTest, public ::testing::WithParamInterface<CrossMoveCase> {};

// The file is copied with its attributes and times, and its source deleted.
TEST_P(CrossFileSystemMoveTest, MovesAFileToAnotherFileSystemWithItsAttributesAndTimes)
{
    OtherFileSystemFolder other(temp.path());
    if (!other.available())
        GTEST_SKIP() << "no writable folder on another file system than the temporary folder";
    // Wine copies a read-only file, then fails to delete its source and leaves both.
    if (GetParam().readOnly && runningUnderWine())
        GTEST_SKIP() << "Wine cannot move a read-only file to another file system";
    const std::string source = GetParam().readOnly ? "readonly.txt" : "file.txt";
    const std::uint64_t millennium = 125911584000000000ull;
    // A fixed past time, set before the move: a copy stamped with the time of the move would not
    // match it. The value counts units of 100 nanoseconds, as FILETIME does.
    setLastWriteTime(native(source), millennium);
    // Read beforehand, because a successful move leaves no source to compare the size with.
    const std::string content = temp.readFile(source);

    ASSERT_TRUE(MoveFileW(path(source).c_str(), other.path("moved.txt").c_str())) << GetLastError();
    EXPECT_FALSE(temp.exists(source));
    WIN32_FILE_ATTRIBUTE_DATA moved;
    ASSERT_TRUE(GetFileAttributesExW(other.path("moved.txt").c_str(), GetFileExInfoStandard, &moved));
    // Compared in both directions: the read-only file must stay read-only, and the writable one
    // must not become so on the way.
    EXPECT_EQ((moved.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, GetParam().readOnly);
    EXPECT_EQ(fileTimeValue(moved.ftLastWriteTime), millennium);
    EXPECT_EQ(moved.nFileSizeLow, content.size());
}

INSTANTIATE_TEST_SUITE_P(Files, CrossFileSystemMoveTest, ::testing::ValuesIn(kCrossMoveCases),
                         [](const ::testing::TestParamInfo<CrossMoveCase>& info) { return info.param.name; });

TEST_F(FileMoveTest, RefusesToMoveADirectoryToAnotherFileSystem)
{
    OtherFileSystemFolder other(temp.path());
    if (!other.available())
        GTEST_SKIP() << "no writable folder on another file system than the temporary folder";
    if (runningUnderWine())
        GTEST_SKIP() << "Wine refuses such a move as access denied (5), not as another device (17)";
    // Between file systems MoveFileW copies and deletes files but does not do so for directories,
    // so the call has to fail with ERROR_NOT_SAME_DEVICE.
    EXPECT_FALSE(MoveFileW(path("full").c_str(), other.path("full").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_EQ(temp.readFile("full/inner.txt"), "inner");
    // A refusal must leave no half-made folder at the target either, which the missing attributes
    // show.
    EXPECT_EQ(GetFileAttributesW(other.path("full").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileMoveTest, MoveOntoAnExistingFileOnAnotherFileSystemReplacesNothing)
{
    OtherFileSystemFolder other(temp.path());
    if (!other.available())
        GTEST_SKIP() << "no writable folder on another file system than the temporary folder";
    // The file is made with CREATE_NEW and closed at once, so that the move below meets an
    // existing name and not a file held open without sharing.
    HANDLE existing = CreateFileW(other.path("taken.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(existing, INVALID_HANDLE_VALUE);
    CloseHandle(existing);
    // Here the move cannot be a simple rename, so the copy has to refuse the taken name by itself,
    // and the source must not be deleted after that refusal.
    EXPECT_FALSE(MoveFileW(path("file.txt").c_str(), other.path("taken.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
}

} // namespace
} // namespace OstrelTest
