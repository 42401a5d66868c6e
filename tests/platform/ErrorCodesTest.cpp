// The Win32 code of each failure, as kernel32 gives it; the layer must give the same.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"

#include <functional>

namespace OstrelTest {
namespace {

// Where Wine cannot show the Windows behaviour, the case says why and skips there.
enum class WineDifference {
    // The case runs under Wine as it does elsewhere.
    None,
    // Wine leaves the read-only attribute to Unix permissions, which root passes.
    ReadOnlyUnenforcedForRoot,
    // Wine's SetFileAttributesW leaves a directory writable, so no directory is read-only there.
    ReadOnlyDirectoryUnsupported,
    // Wine looks an overlong name up and reports it missing, even when creating it; Windows
    // and the layer refuse it as too long.
    OverlongNameNotFound,
};

// One row is one failing call and the code it must leave. The table is built before any fixture
// exists, so a row cannot hold a finished path; it holds a function that is given the way to make
// one when the test runs.
struct ErrorCase {
    // Used as the test's name, so it must be unique and made of letters, digits and underscores
    // only.
    const char* name;
    // Takes a function that turns a name relative to the test folder into a full Win32 path, and
    // returns the code of the call. Rows about an empty name ignore the argument, since joining it
    // to the folder would no longer be empty.
    std::function<DWORD(const PathOf&)> call;
    // May also be kSucceeded, for calls that look like failures but are not, such as moving a file
    // onto itself or asking for the attributes of "dir/".
    DWORD expectedCode;
    // The default lets a row leave this out when Wine behaves as Windows does.
    WineDifference wineDifference = WineDifference::None;
};

const ErrorCase kErrorCases[] = {
    {"OpenMissingFile", [](const PathOf& p) { return openOutcome(p("missing.txt"), GENERIC_READ, OPEN_EXISTING); },
     ERROR_FILE_NOT_FOUND},
    {"OpenInMissingDirectory",
     [](const PathOf& p) { return openOutcome(p("missing/x.txt"), GENERIC_READ, OPEN_EXISTING); },
     ERROR_PATH_NOT_FOUND},
    {"OpenBelowAFile", [](const PathOf& p) { return openOutcome(p("file.txt/x.txt"), GENERIC_READ, OPEN_EXISTING); },
     ERROR_PATH_NOT_FOUND},
    {"CreateBelowAFile",
     [](const PathOf& p) { return openOutcome(p("file.txt/x.txt"), GENERIC_WRITE, CREATE_ALWAYS); },
     ERROR_PATH_NOT_FOUND},
    {"OpenFileWithTrailingSeparator",
     [](const PathOf& p) { return openOutcome(p("file.txt/"), GENERIC_READ, OPEN_EXISTING); }, ERROR_INVALID_NAME},
    {"OpenDirectoryForReading", [](const PathOf& p) { return openOutcome(p("dir"), GENERIC_READ, OPEN_EXISTING); },
     ERROR_ACCESS_DENIED},
    {"OpenDirectoryForWriting", [](const PathOf& p) { return openOutcome(p("dir"), GENERIC_WRITE, OPEN_EXISTING); },
     ERROR_ACCESS_DENIED},
    {"CreateAlwaysOnDirectory", [](const PathOf& p) { return openOutcome(p("dir"), GENERIC_WRITE, CREATE_ALWAYS); },
     ERROR_ACCESS_DENIED},
    {"CreateNewOnExistingFile",
     [](const PathOf& p) { return openOutcome(p("file.txt"), GENERIC_WRITE, CREATE_NEW); }, ERROR_FILE_EXISTS},
    {"CreateNewOnExistingDirectory",
     [](const PathOf& p) { return openOutcome(p("dir"), GENERIC_WRITE, CREATE_NEW); }, ERROR_FILE_EXISTS},
    {"CreateAlwaysOnReadOnlyFile",
     [](const PathOf& p) { return openOutcome(p("readonly.txt"), GENERIC_WRITE, CREATE_ALWAYS); },
     ERROR_ACCESS_DENIED, WineDifference::ReadOnlyUnenforcedForRoot},
    {"OpenReadOnlyFileForWriting",
     [](const PathOf& p) { return openOutcome(p("readonly.txt"), GENERIC_WRITE, OPEN_EXISTING); },
     ERROR_ACCESS_DENIED, WineDifference::ReadOnlyUnenforcedForRoot},
    {"TruncateMissingFile",
     [](const PathOf& p) { return openOutcome(p("missing.txt"), GENERIC_WRITE, TRUNCATE_EXISTING); },
     ERROR_FILE_NOT_FOUND},
    {"OpenEmptyName", [](const PathOf&) { return openOutcome(L"", GENERIC_READ, OPEN_EXISTING); },
     ERROR_PATH_NOT_FOUND},
    {"OpenOverlongName",
     [](const PathOf& p) { return openOutcome(p(std::string(300, 'a')), GENERIC_READ, OPEN_EXISTING); },
     ERROR_FILENAME_EXCED_RANGE,
     WineDifference::OverlongNameNotFound},
    {"CreateOverlongName",
     [](const PathOf& p) { return openOutcome(p(std::string(300, 'a')), GENERIC_WRITE, CREATE_NEW); },
     ERROR_FILENAME_EXCED_RANGE,
     WineDifference::OverlongNameNotFound},
    {"CreateOverlongDirectory",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p(std::string(300, 'a')).c_str(), nullptr)); },
     ERROR_FILENAME_EXCED_RANGE,
     WineDifference::OverlongNameNotFound},
    {"AttributesOfMissingFile", [](const PathOf& p) { return attributesOutcome(p("missing.txt")); },
     ERROR_FILE_NOT_FOUND},
    {"AttributesInMissingDirectory", [](const PathOf& p) { return attributesOutcome(p("missing/x.txt")); },
     ERROR_PATH_NOT_FOUND},
    {"AttributesBelowAFile", [](const PathOf& p) { return attributesOutcome(p("file.txt/x.txt")); },
     ERROR_PATH_NOT_FOUND},
    {"AttributesOfEmptyName", [](const PathOf&) { return attributesOutcome(L""); }, ERROR_PATH_NOT_FOUND},
    {"AttributesWithTrailingSeparatorOnAFile", [](const PathOf& p) { return attributesOutcome(p("file.txt/")); },
     ERROR_PATH_NOT_FOUND},
    {"AttributesExWithTrailingSeparatorOnAFile",
     [](const PathOf& p) {
         // The call needs somewhere to write, but the row looks only at the code, so the contents
         // are never read.
         WIN32_FILE_ATTRIBUTE_DATA data;
         // The attribute queries answer a file with a trailing separator with
         // ERROR_PATH_NOT_FOUND, while opening, deleting or moving the same spelling gives
         // ERROR_INVALID_NAME. Both query calls have a row, so they cannot drift apart.
         return outcome(GetFileAttributesExW(p("file.txt/").c_str(), GetFileExInfoStandard, &data));
     },
     ERROR_PATH_NOT_FOUND},
    {"AttributesWithTrailingSeparatorOnADirectory", [](const PathOf& p) { return attributesOutcome(p("dir/")); },
     kSucceeded},
    {"AttributesExOfMissingFile",
     [](const PathOf& p) {
         WIN32_FILE_ATTRIBUTE_DATA data;
         // The test folder exists and only the last name is missing, hence the file code and not
         // the path code.
         return outcome(GetFileAttributesExW(p("missing.txt").c_str(), GetFileExInfoStandard, &data));
     },
     ERROR_FILE_NOT_FOUND},
    {"SetAttributesOfMissingFile",
     [](const PathOf& p) { return outcome(SetFileAttributesW(p("missing.txt").c_str(), FILE_ATTRIBUTE_NORMAL)); },
     ERROR_FILE_NOT_FOUND},
    {"DeleteMissingFile", [](const PathOf& p) { return outcome(DeleteFileW(p("missing.txt").c_str())); },
     ERROR_FILE_NOT_FOUND},
    {"DeleteInMissingDirectory", [](const PathOf& p) { return outcome(DeleteFileW(p("missing/x.txt").c_str())); },
     ERROR_PATH_NOT_FOUND},
    {"DeleteDirectory", [](const PathOf& p) { return outcome(DeleteFileW(p("dir").c_str())); }, ERROR_ACCESS_DENIED},
    {"DeleteReadOnlyFile", [](const PathOf& p) { return outcome(DeleteFileW(p("readonly.txt").c_str())); },
     ERROR_ACCESS_DENIED},
    {"CreateDirectoryOnExistingDirectory",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("dir").c_str(), nullptr)); }, ERROR_ALREADY_EXISTS},
    {"CreateDirectoryOnExistingFile",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("file.txt").c_str(), nullptr)); },
     ERROR_ALREADY_EXISTS},
    {"CreateDirectoryInMissingDirectory",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("missing/new").c_str(), nullptr)); },
     ERROR_PATH_NOT_FOUND},
    {"RemoveNonEmptyDirectory", [](const PathOf& p) { return outcome(RemoveDirectoryW(p("full").c_str())); },
     ERROR_DIR_NOT_EMPTY},
    {"RemoveDirectoryOnAFile", [](const PathOf& p) { return outcome(RemoveDirectoryW(p("file.txt").c_str())); },
     ERROR_DIRECTORY},
    {"RemoveMissingDirectory", [](const PathOf& p) { return outcome(RemoveDirectoryW(p("missing").c_str())); },
     ERROR_FILE_NOT_FOUND},
    {"RemoveDirectoryInMissingDirectory",
     [](const PathOf& p) { return outcome(RemoveDirectoryW(p("missing/sub").c_str())); }, ERROR_PATH_NOT_FOUND},
    {"MoveOntoExistingFile",
     [](const PathOf& p) { return outcome(MoveFileW(p("file.txt").c_str(), p("readonly.txt").c_str())); },
     ERROR_ALREADY_EXISTS},
    {"MoveOntoExistingDirectory",
     [](const PathOf& p) { return outcome(MoveFileW(p("file.txt").c_str(), p("dir").c_str())); },
     ERROR_ALREADY_EXISTS},
    {"MoveMissingFile",
     [](const PathOf& p) { return outcome(MoveFileW(p("missing.txt").c_str(), p("new.txt").c_str())); },
     ERROR_FILE_NOT_FOUND},
    {"MoveOntoItself", [](const PathOf& p) { return outcome(MoveFileW(p("file.txt").c_str(), p("file.txt").c_str())); },
     kSucceeded},
    {"MoveIntoMissingDirectory",
     [](const PathOf& p) { return outcome(MoveFileW(p("file.txt").c_str(), p("missing/new.txt").c_str())); },
     ERROR_PATH_NOT_FOUND},
    {"MoveDirectoryIntoItself",
     [](const PathOf& p) { return outcome(MoveFileW(p("full").c_str(), p("full/sub").c_str())); },
     ERROR_INVALID_PARAMETER},
    {"RemoveReadOnlyDirectory", [](const PathOf& p) { return outcome(RemoveDirectoryW(p("rodir").c_str())); },
     ERROR_ACCESS_DENIED, WineDifference::ReadOnlyDirectoryUnsupported},
    {"RemoveDirectoryWithTrailingSeparatorOnAFile",
     [](const PathOf& p) { return outcome(RemoveDirectoryW(p("file.txt/").c_str())); }, ERROR_INVALID_NAME},
    {"SetAttributesWithTrailingSeparatorOnAFile",
     [](const PathOf& p) { return outcome(SetFileAttributesW(p("file.txt/").c_str(), FILE_ATTRIBUTE_NORMAL)); },
     ERROR_INVALID_NAME},
    {"MoveWithTrailingSeparatorOnAFile",
     [](const PathOf& p) { return outcome(MoveFileW(p("file.txt/").c_str(), p("new.txt").c_str())); },
     ERROR_INVALID_NAME},
    {"CreateDirectoryBelowAFile",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("file.txt/sub").c_str(), nullptr)); },
     ERROR_PATH_NOT_FOUND},
    {"DeleteFileWithTrailingSeparator", [](const PathOf& p) { return outcome(DeleteFileW(p("file.txt/").c_str())); },
     ERROR_INVALID_NAME},
    {"SearchMissingDirectory", [](const PathOf& p) { return searchOutcome(p("missing/*")); }, ERROR_PATH_NOT_FOUND},
    {"SearchBelowAFile", [](const PathOf& p) { return searchOutcome(p("file.txt/*")); }, ERROR_INVALID_NAME},
    {"SearchExactNameBelowAFile", [](const PathOf& p) { return searchOutcome(p("file.txt/x")); },
     ERROR_INVALID_NAME},
    {"SearchFurtherBelowAFile", [](const PathOf& p) { return searchOutcome(p("file.txt/x/*")); },
     ERROR_PATH_NOT_FOUND},
    {"SearchEmptyName", [](const PathOf& p) { return searchOutcome(p("dir/")); }, ERROR_FILE_NOT_FOUND},
    {"SearchWithoutMatch", [](const PathOf& p) { return searchOutcome(p("dir/*.zzz")); }, ERROR_FILE_NOT_FOUND},
    {"SearchMissingName", [](const PathOf& p) { return searchOutcome(p("dir/none")); }, ERROR_FILE_NOT_FOUND},
};

// Each row runs as a test of its own with a fresh fixture, so a row that deletes or moves
// something cannot disturb the next, and a skip affects that row alone.
class ErrorCodeTest : public Win32LayerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorCodeTest, FailsWithTheCodeWindowsGives)
{
    const ErrorCase& errorCase = GetParam();
    // The skips come before the call, so a row known to differ changes nothing. They depend on
    // Wine really running: on Windows and on the layer the same row is checked in full.
    if (runningUnderWine() && errorCase.wineDifference == WineDifference::OverlongNameNotFound)
        GTEST_SKIP() << "Wine reports an overlong name as missing (2); Windows refuses it as too long";
    if (runningUnderWine() && errorCase.wineDifference == WineDifference::ReadOnlyDirectoryUnsupported)
        GTEST_SKIP() << "Wine cannot make a directory read-only";
    // Asks whether the attribute has any effect here instead of whether this is Wine, because Wine
    // run by an ordinary user does refuse the write and can be tested. DeleteReadOnlyFile does not
    // carry this mark and so is never skipped for it.
    if (errorCase.wineDifference == WineDifference::ReadOnlyUnenforcedForRoot && !readOnlyIsEnforced())
        GTEST_SKIP() << "the read-only attribute is not enforced here (Wine running as root)";
    // Clears what earlier calls left behind. Without it, a call that fails but sets no code could
    // pass on an old error that happens to be the expected one.
    SetLastError(0);
    // The lambda lends the fixture's path() to the row. It captures this, so it is good only while
    // the test runs, which is enough because the row uses it during the call.
    const DWORD code = errorCase.call([this](const std::string& relative) { return path(relative); });
    // Codes are compared exactly; failing with another code is as wrong as succeeding.
    EXPECT_EQ(code, errorCase.expectedCode);
}

// POSIX paths have no drive letters: there "C:\\" is an ordinary relative name.
using PathFormTest = Win32LayerTest;

TEST_F(PathFormTest, DriveLetterNamesTheRootOfAVolume)
{
    if (kPosixLayer)
        GTEST_SKIP() << "POSIX paths have no drive letters";
    EXPECT_EQ(GetFileAttributesW(L"C:\\") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// The generator turns each row's name into the last part of the test name, so a failure shows
// "OpenMissingFile" and not an index, and a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Win32Calls, ErrorCodeTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

} // namespace
} // namespace OstrelTest
