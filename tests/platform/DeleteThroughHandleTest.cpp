// Deleting through an open handle (SetFileInformationByHandle with FileDispositionInfo): the
// file the handle holds is deleted when the handle closes, under whatever name it has by
// then, and a name that another object took over is never deleted.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace OstrelTest {
namespace {

using DeleteThroughHandleTest = Win32LayerTest;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openShared(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0)
{
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

DWORD markOutcome(HANDLE file, bool deleting, DWORD size = sizeof(FILE_DISPOSITION_INFO))
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleting ? TRUE : FALSE;
    return outcome(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, size));
}

void write(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

TEST_F(DeleteThroughHandleTest, AMarkedFileIsDeletedWhenItsHandleCloses)
{
    HANDLE file = openFile(path("new.txt"), GENERIC_WRITE | DELETE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    write(file, "partial");
    EXPECT_EQ(markOutcome(file, true), kSucceeded);
    CloseHandle(file);
    EXPECT_FALSE(temp.exists("new.txt"));
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
}

TEST_F(DeleteThroughHandleTest, AHandleOpenedForDeletionAloneDeletesTheFile)
{
    HANDLE file = openShared(path("file.txt"), DELETE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(markOutcome(file, true), kSucceeded);
    CloseHandle(file);
    EXPECT_FALSE(temp.exists("file.txt"));
}

TEST_F(DeleteThroughHandleTest, UnmarkingKeepsTheFile)
{
    HANDLE file = openFile(path("new.txt"), GENERIC_WRITE | DELETE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    write(file, "complete");
    EXPECT_EQ(markOutcome(file, true), kSucceeded);
    EXPECT_EQ(markOutcome(file, false), kSucceeded);
    CloseHandle(file);
    EXPECT_EQ(temp.readFile("new.txt"), "complete");
}

// Windows keeps the name of an open file for its handle while delete sharing is refused;
// where it is granted, the file is deleted under the name it was given meanwhile, and so it
// is by the POSIX layer. A known difference: Wine deletes by the name the file was opened
// under, and the renamed file stays.
TEST_F(DeleteThroughHandleTest, AFileRenamedWhileOpenIsDeletedUnderItsNewName)
{
    HANDLE file = openShared(path("new.txt"), GENERIC_WRITE | DELETE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    write(file, "ours");
    std::error_code renamed;
    std::filesystem::rename(native("new.txt"), native("moved.txt"), renamed);
    ASSERT_FALSE(renamed) << renamed.message();
    EXPECT_EQ(markOutcome(file, true), kSucceeded);
    CloseHandle(file);
    EXPECT_EQ(temp.exists("moved.txt"), runningUnderWine());
    EXPECT_FALSE(temp.exists("new.txt"));
}

std::string namesIn(const std::filesystem::path& folder)
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names += TempFolder::utf8(entry.path().filename()) + " ";
    return names;
}

// Another object put under the name before the close is not the file the handle holds, and
// survives it. Windows refuses the rename while the name is held open; POSIX lets it replace.
TEST_F(DeleteThroughHandleTest, AnObjectThatTookOverTheNameSurvivesTheClose)
{
    temp.makeDirectory("race");
    temp.writeFile("race/theirs.txt", "theirs");
    HANDLE file = openShared(path("race/new.txt"), GENERIC_WRITE | DELETE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    write(file, "ours");
    EXPECT_EQ(markOutcome(file, true), kSucceeded);
    std::error_code replaced;
    std::filesystem::rename(native("race/theirs.txt"), native("race/new.txt"), replaced);
    CloseHandle(file);
    if (replaced) {
        EXPECT_FALSE(kPosixLayer) << replaced.message();
        EXPECT_EQ(namesIn(native("race")), "theirs.txt ");
        EXPECT_EQ(temp.readFile("race/theirs.txt"), "theirs");
    } else {
        EXPECT_EQ(namesIn(native("race")), "new.txt ");
        EXPECT_EQ(temp.readFile("race/new.txt"), "theirs");
    }
}

struct RefusalCase {
    const char* name;
    const char* file;
    DWORD access;
    DWORD bufferSize;
    DWORD expected;
};

// Windows refuses to delete a read-only file, through a handle as by name.
const RefusalCase kRefusalCases[] = {
    {"WithoutDeleteAccess", "file.txt", GENERIC_WRITE, sizeof(FILE_DISPOSITION_INFO), ERROR_ACCESS_DENIED},
    {"OfAReadOnlyFile", "readonly.txt", GENERIC_READ | DELETE, sizeof(FILE_DISPOSITION_INFO),
     ERROR_ACCESS_DENIED},
    {"WithTooSmallABuffer", "file.txt", GENERIC_WRITE | DELETE, 0, ERROR_INVALID_PARAMETER},
};

class DeleteThroughHandleRefusalTest : public Win32LayerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeleteThroughHandleRefusalTest, IsRefusedAndTheFileStays)
{
    const RefusalCase& refusal = GetParam();
    const std::string before = temp.readFile(refusal.file);
    HANDLE file = openShared(path(refusal.file), refusal.access, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(markOutcome(file, true, refusal.bufferSize), refusal.expected);
    CloseHandle(file);
    EXPECT_EQ(temp.readFile(refusal.file), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, DeleteThroughHandleRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A deliberate difference: Windows deletes an empty directory through a handle, the POSIX
// layer deletes only regular files through handles (all that the channel asks for) and
// refuses a directory, which stays.
TEST_F(DeleteThroughHandleTest, AnEmptyDirectoryIsDeletedOnWindowsOnly)
{
    HANDLE directory = openShared(path("dir"), DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(directory, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(markOutcome(directory, true), kPosixLayer ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : kSucceeded);
    CloseHandle(directory);
    EXPECT_EQ(std::filesystem::exists(native("dir")), kPosixLayer);
}

} // namespace
} // namespace OstrelTest
