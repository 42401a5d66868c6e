// Open files: dispositions, reads and writes, sizes, types and identities.
#include "Win32LayerFixture.h"

#include <platform/SizeAtOpen.h>

#include <string>

namespace OstrelTest {
namespace {

using FileHandleTest = Win32LayerTest;

// Set before each open in DispositionTest, so that an expected NO_ERROR passes only when the
// successful open itself resets the code. Were the old code left standing, the test would see
// 12345.
constexpr DWORD kLastErrorBefore = 12345;

struct DispositionCase {
    const char* name;
    bool fileExists;
    DWORD disposition;
    // A successful open still reports through the last error: CREATE_ALWAYS and OPEN_ALWAYS give
    // ERROR_ALREADY_EXISTS when the file was there, which is how a caller tells opening from
    // creating.
    DWORD lastErrorAfter;
    const char* contentAfter;
};

// The first field becomes the end of the test's name, so it has to be unique in the table and made
// of letters, digits or underscores. TRUNCATE_EXISTING and CREATE_ALWAYS both empty an existing
// file, but differ in the code they leave.
const DispositionCase kDispositionCases[] = {
    {"CreateNewMakesAnEmptyFile", false, CREATE_NEW, NO_ERROR, ""},
    {"CreateAlwaysMakesAnEmptyFile", false, CREATE_ALWAYS, NO_ERROR, ""},
    {"CreateAlwaysEmptiesAnExistingFile", true, CREATE_ALWAYS, ERROR_ALREADY_EXISTS, ""},
    {"OpenAlwaysMakesAnEmptyFile", false, OPEN_ALWAYS, NO_ERROR, ""},
    {"OpenAlwaysKeepsAnExistingFile", true, OPEN_ALWAYS, ERROR_ALREADY_EXISTS, "hello"},
    {"OpenExistingKeepsTheFile", true, OPEN_EXISTING, NO_ERROR, "hello"},
    {"TruncateExistingEmptiesTheFile", true, TRUNCATE_EXISTING, NO_ERROR, ""},
};

class DispositionTest : public Win32LayerTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(DispositionTest, OpensOrCreatesAsTheDispositionSays)
{
    const DispositionCase& dispositionCase = GetParam();
    // The fixture provides file.txt holding "hello", while new.txt must not exist yet, or
    // CREATE_NEW would fail and the other rows would report an existing file.
    const std::string name = dispositionCase.fileExists ? "file.txt" : "new.txt";
    SetLastError(kLastErrorBefore);
    HANDLE file = openFile(path(name), GENERIC_WRITE, dispositionCase.disposition);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    // Read directly after the open, since CloseHandle and the file helpers below may set a code of
    // their own.
    EXPECT_EQ(GetLastError(), dispositionCase.lastErrorAfter);
    CloseHandle(file);
    // Checked after the close and not through the tested handle, so this is what the open alone
    // left on disk: nothing was written in between.
    EXPECT_EQ(temp.readFile(name), dispositionCase.contentAfter);
}

INSTANTIATE_TEST_SUITE_P(Dispositions, DispositionTest, ::testing::ValuesIn(kDispositionCases),
                         [](const ::testing::TestParamInfo<DispositionCase>& info) { return info.param.name; });

TEST_F(FileHandleTest, ReadsGiveWhatOneRequestReturnsAndZeroAtTheEnd)
{
    HANDLE writer = openFile(path("data.txt"), GENERIC_WRITE, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    CloseHandle(writer);

    HANDLE reader = openFile(path("data.txt"), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[64] = {};
    DWORD read = 0;
    // Reads continue from the handle's own position: 5 of the 11 bytes come first, then the
    // request for 64 gives the 6 that are left. A short count is a success, not an error.
    ASSERT_TRUE(ReadFile(reader, buffer, 5, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), " world");
    // The end of the file is a success with a count of zero. A loop that reads must therefore stop
    // on the count, because the return value does not tell it.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    CloseHandle(reader);
}

TEST_F(FileHandleTest, HandlesDoOnlyWhatTheirAccessAllows)
{
    char buffer[8];
    // Starts at a value that no call here could deliver, so that the zero expected below proves
    // that a refused read still writes the count.
    DWORD count = 99;
    HANDLE writer = openFile(path("file.txt"), GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // GENERIC_WRITE does not include reading. The handle itself is valid, so the refusal is
    // ERROR_ACCESS_DENIED and not ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u);
    CloseHandle(writer);

    HANDLE reader = openFile(path("file.txt"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    // OPEN_EXISTING for writing must not truncate, and the refused write must not have reached the
    // file, so the five bytes are still there.
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
}

struct SizeCase {
    const char* name;
    std::uint64_t size;
};

// The sizes probe the split into two 32-bit halves. 0xFFFFFFFE is the largest low part that
// differs from INVALID_FILE_SIZE; 5 GiB splits into high 1 and low 0x40000000; 0x1FFFFFFFF splits
// into high 1 and a low part equal to INVALID_FILE_SIZE, with no failure at all.
const SizeCase kSizeCases[] = {
    {"Empty", 0},
    {"Small", 5},
    {"JustBelow4GiB", 0xFFFFFFFEull},
    {"Over4GiB", 5ull << 30},
    {"LowPartAllOnes", 0x1FFFFFFFFull},
};

class FileSizeTest : public Win32LayerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSizeTest, SizeComesInLowAndHighParts)
{
    const std::uint64_t size = GetParam().size;
    makeSparseFile(native("sized.bin"), size);
    HANDLE file = openFile(path("sized.bin"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Shows up a high part that is not written: for a size of 5 the joined value would be
    // 0xDEAD00000005 instead of 5.
    DWORD high = 0xDEAD;
    // A stale error is planted so that a low part of all ones can be accepted below only if
    // GetFileSize resets the code to NO_ERROR on success.
    SetLastError(ERROR_ACCESS_DENIED);
    const DWORD low = GetFileSize(file, &high);
    // A low part that looks like the failure value is told apart by the code.
    if (low == INVALID_FILE_SIZE) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    }
    // The cast has to come before the shift, as shifting a 32-bit value by 32 bits is undefined.
    // For the last case, high 1 gives 0x100000000, and the low part fills in the rest.
    EXPECT_EQ((static_cast<std::uint64_t>(high) << 32) | low, size);
    DWORD highAtOpen = 0xDEAD;
    const DWORD lowAtOpen = fileSizeAtOpen(file, &highAtOpen);
    EXPECT_EQ((static_cast<std::uint64_t>(highAtOpen) << 32) | lowAtOpen, size);

    WIN32_FILE_ATTRIBUTE_DATA data;
    // The same size asked by path while the handle is still open; both ways have to agree.
    ASSERT_TRUE(GetFileAttributesExW(path("sized.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, size);
    CloseHandle(file);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Joins the two halves into one number. The last error is not looked at, so a low part of all ones
// is taken as a size.
std::uint64_t sizeAtOpenOf(HANDLE file)
{
    DWORD high = 0;
    const DWORD low = fileSizeAtOpen(file, &high);
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// What a transfer takes for its total right after the open: what the file holds then, a
// new or emptied file's nothing included; GetFileSize goes on telling the current size.
TEST_F(FileHandleTest, SizeAtOpenIsWhatTheOpenLeftAndGetFileSizeStaysCurrent)
{
    temp.writeFile("old.txt", "old contents");
    // Sizes expected directly after the open: file.txt keeps its 5 bytes, new.txt starts empty,
    // and the 12 bytes of old.txt are gone because CREATE_ALWAYS emptied it.
    const struct {
        const char* name;
        DWORD access;
        DWORD disposition;
        std::uint64_t size;
    } opens[] = {
        {"file.txt", GENERIC_READ, OPEN_EXISTING, 5},
        {"new.txt", GENERIC_WRITE, CREATE_NEW, 0},
        {"old.txt", GENERIC_WRITE, CREATE_ALWAYS, 0},
    };
    for (const auto& open : opens) {
        SCOPED_TRACE(open.name);
        HANDLE file = openFile(path(open.name), open.access, open.disposition);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
        // Has to come before the write below. After it the current size is 3, which would no
        // longer tell the size left by the open from the size now.
        EXPECT_EQ(sizeAtOpenOf(file), open.size);
        if (open.access == GENERIC_WRITE) {
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
            DWORD high = 0;
            EXPECT_EQ(GetFileSize(file, &high), 3u);
        }
        CloseHandle(file);
    }
}

// Opens with no access rights and with all share modes, so that the query does not conflict with
// other handles, and with backup semantics, which a directory needs. A failed open marks the test
// as failed and returns zeroed information, because ASSERT cannot be used in a function that
// returns a value.
BY_HANDLE_FILE_INFORMATION informationOf(const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION information{};
    HANDLE query = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(query, INVALID_HANDLE_VALUE) << GetLastError();
    if (query == INVALID_HANDLE_VALUE)
        return information;
    EXPECT_EQ(GetFileType(query), static_cast<DWORD>(FILE_TYPE_DISK));
    EXPECT_TRUE(GetFileInformationByHandle(query, &information));
    CloseHandle(query);
    return information;
}

// A file index is unique only within its volume, so the serial number has to match as well as both
// halves of the index.
bool sameObject(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

TEST_F(FileHandleTest, HandleInformationIdentifiesTheObjectWhateverTheName)
{
    const BY_HANDLE_FILE_INFORMATION file = informationOf(path("file.txt"));
    // The detour through dir leads back to the same file, so a different spelling must give the
    // same identity, while another file on the line below must not.
    EXPECT_TRUE(sameObject(file, informationOf(path("dir/../file.txt"))));
    EXPECT_FALSE(sameObject(file, informationOf(path("full/inner.txt"))));
    EXPECT_EQ(file.nNumberOfLinks, 1u);
    EXPECT_EQ(file.nFileSizeLow, 5u);
    EXPECT_EQ(file.nFileSizeHigh, 0u);
    EXPECT_EQ(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path("file.txt").c_str(), GetFileExInfoStandard, &data));
    // Times asked through a handle and through a path come from different calls and have to match
    // exactly.
    EXPECT_EQ(fileTimeValue(file.ftLastWriteTime), fileTimeValue(data.ftLastWriteTime));
    EXPECT_EQ(fileTimeValue(file.ftCreationTime), fileTimeValue(data.ftCreationTime));
}

TEST_F(FileHandleTest, DirectoryOpensForQueriesOnlyWithBackupSemantics)
{
    // The directory is opened inside informationOf, which passes FILE_FLAG_BACKUP_SEMANTICS;
    // without that flag CreateFileW refuses a directory.
    const BY_HANDLE_FILE_INFORMATION directory = informationOf(path("dir"));
    EXPECT_NE(directory.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(sameObject(directory, informationOf(path("file.txt"))));
}

TEST_F(FileHandleTest, FullDeviceIsACharacterDeviceThatRefusesWritesAsAFullDisk)
{
    const std::optional<std::wstring> device = fullDevicePath();
    if (!device)
        GTEST_SKIP() << "no /dev/full on this system";
    HANDLE full = openFile(*device, GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(full, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(GetFileType(full), static_cast<DWORD>(FILE_TYPE_CHAR));
    DWORD written = 99;
    // The device opens normally and fails only when written to, which gives a disk-full error
    // without filling a disk. The count goes from 99 to 0, so a caller does not take the byte as
    // written.
    EXPECT_FALSE(WriteFile(full, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    CloseHandle(full);
}

// POSIX has no share modes, so the layer ignores them: a second open is never refused.
TEST_F(FileHandleTest, ShareModesRefuseAConflictingOpen)
{
    if (kPosixLayer)
        GTEST_SKIP() << "POSIX has no share modes: the layer cannot refuse a second open for them";
    // A share mode of 0 lets nobody else open the file while this handle lives, not even for
    // reading, so the plain read below is refused.
    HANDLE exclusive = CreateFileW(path("file.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openFile(path("file.txt"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(exclusive);
}

TEST_F(FileHandleTest, CallsWithoutAHandleFailAsInvalid)
{
    DWORD count = 0;
    char buffer[4];
    // A null handle is not the same value as INVALID_HANDLE_VALUE, which is what a failed
    // CreateFileW returns. Here the null one has to be refused both for reading and for closing.
    EXPECT_FALSE(ReadFile(nullptr, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
} // namespace OstrelTest
