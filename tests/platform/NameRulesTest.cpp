// Names that Windows treats specially and POSIX does not: characters it refuses, trailing
// dots and spaces it drops, device names it reserves in every folder, letters it folds. The
// POSIX layer deliberately keeps POSIX's rules for these (a name is its bytes, as every
// other program on the system sees them); each case pins what both builds do, so that the
// difference is shown rather than only written down.
#include "Win32LayerFixture.h"

#include <filesystem>
#include <set>
#include <string>

namespace OstrelTest {
namespace {

// Where a create fails, but the code depends on what the system maps the device to.
constexpr DWORD kSomeFailure = 0xFFFFFFFF;

struct NameCase {
    const char* name;
    const char* given;         // the last component of the path created, UTF-8
    DWORD windowsCode;         // GetLastError after CREATE_NEW under kernel32 (Wine's)
    const char* windowsOnDisk; // the name that then appears in the folder, or nullptr
    bool wineOnly;             // Windows itself does otherwise (said beside the case)
};

const NameCase kNameCases[] = {
    {"QuestionMark", "a?b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"Star", "a*b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"LessThan", "a<b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"GreaterThan", "a>b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"Bar", "a|b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"DoubleQuote", "a\"b.txt", ERROR_INVALID_NAME, nullptr, false},
    // Windows on NTFS opens the stream "b" of a file "a" here; Wine makes a file "a:b".
    {"Colon", "a:b", NO_ERROR, "a:b", true},
    {"TrailingDot", "dot.", NO_ERROR, "dot", false},
    {"TrailingSpace", "space ", NO_ERROR, "space", false},
    {"TrailingDotsAndSpaces", "both. .", NO_ERROR, "both", false},
    // The null device, in any folder and in any case; the create succeeds and writes nowhere.
    {"Nul", "NUL", NO_ERROR, nullptr, false},
    {"NulLowerCase", "nul", NO_ERROR, nullptr, false},
    {"NulWithExtension", "NUL.txt", NO_ERROR, nullptr, true},
    {"SerialPort", "COM1", kSomeFailure, nullptr, false},
    {"Auxiliary", "AUX", kSomeFailure, nullptr, false},
};

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    // Not filename(): on Windows "a:b" would be taken for a drive "a:" and a name "b".
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string whole = TempFolder::utf8(entry.path());
        names.insert(whole.substr(whole.find_last_of("/\\") + 1));
    }
    return names;
}

class NameRuleTest : public Win32LayerTest, public ::testing::WithParamInterface<NameCase> {
protected:
    // By the name given, before the folder goes: the standard library's removal of the
    // folder under Wine never ends on a file named "a:b".
    void TearDown() override { DeleteFileW(path(std::string("dir/") + GetParam().given).c_str()); }
};

// The POSIX layer creates exactly the name given, as an ordinary file; Windows refuses,
// trims or reroutes it.
TEST_P(NameRuleTest, CreatingTheNameMakesWhatEachSystemMakes)
{
    const NameCase& nameCase = GetParam();
    if (!kPosixLayer && nameCase.wineOnly && !runningUnderWine())
        GTEST_SKIP() << "this case pins what Wine does; Windows itself differs (see the case)";

    SetLastError(0);
    HANDLE file = openFile(path(std::string("dir/") + nameCase.given), GENERIC_WRITE, CREATE_NEW);
    const DWORD code = file == INVALID_HANDLE_VALUE ? GetLastError() : static_cast<DWORD>(NO_ERROR);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    if (kPosixLayer) {
        EXPECT_EQ(code, static_cast<DWORD>(NO_ERROR));
        EXPECT_EQ(namesIn(native("dir")), std::set<std::string>{nameCase.given});
        return;
    }
    if (nameCase.windowsCode == kSomeFailure)
        EXPECT_NE(code, static_cast<DWORD>(NO_ERROR));
    else
        EXPECT_EQ(code, nameCase.windowsCode);
    const std::set<std::string> expected =
        nameCase.windowsOnDisk ? std::set<std::string>{nameCase.windowsOnDisk} : std::set<std::string>{};
    EXPECT_EQ(namesIn(native("dir")), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NameRuleTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

using NameCaseTest = Win32LayerTest;

// Windows folds letters when it looks a name up (and keeps them as written when it creates
// one); POSIX names are case-sensitive, and so is the layer.
TEST_F(NameCaseTest, ANameInOtherLettersIsAnotherNameOnPosixOnly)
{
    temp.writeFile("dir/Case.txt", "x");
    SetLastError(0);
    const DWORD attributes = GetFileAttributesW(path("dir/CASE.TXT").c_str());
    if (kPosixLayer) {
        EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    } else {
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    }

    HANDLE other = openFile(path("dir/CASE.TXT"), GENERIC_WRITE, CREATE_NEW);
    const DWORD code = other == INVALID_HANDLE_VALUE ? GetLastError() : static_cast<DWORD>(NO_ERROR);
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    if (kPosixLayer) {
        EXPECT_EQ(code, static_cast<DWORD>(NO_ERROR));
        EXPECT_EQ(namesIn(native("dir")), (std::set<std::string>{"CASE.TXT", "Case.txt"}));
    } else {
        EXPECT_EQ(code, static_cast<DWORD>(ERROR_FILE_EXISTS));
        EXPECT_EQ(namesIn(native("dir")), std::set<std::string>{"Case.txt"});
    }
}

} // namespace
} // namespace OstrelTest
