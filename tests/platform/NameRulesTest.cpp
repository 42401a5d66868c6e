// Names that Windows treats specially and POSIX does not: characters it refuses, trailing
// dots and spaces it drops, device names it reserves in every folder, letters it folds. The
// POSIX layer deliberately keeps POSIX's rules for these (a name is its bytes, as every
// other program on the system sees them, and other programs make such names): it creates
// them and reaches them again, so that a user can list, copy and remove them. Only the
// length of a name follows the POSIX file system, which counts bytes where Windows counts
// UTF-16 units. Each case pins what both builds do, so that the difference is shown rather
// than only written down.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"

#include <Kelm/Transcoder.h>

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
    DWORD posixCode = NO_ERROR; // what the layer gives; when it fails, nothing is created
};

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// U+20AC: one UTF-16 unit, three bytes of UTF-8. 90 of them are 90 units, which Windows
// takes, and 270 bytes, over the 255 that POSIX file systems hold in a name.
const std::string kEuro = "\xE2\x82\xAC";
const std::string kNinetyEuros = repeated(kEuro, 90);
// Wine stores names on the Unix file system and cuts one that is too long to the 255 bytes
// it holds: the create succeeds, under another name.
const std::string kNinetyEurosAsWineStoresThem = repeated(kEuro, 85);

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
    // Control characters 1 to 31 (split literals: a hex escape would take the next letter in).
    {"ControlCharacter01", "a\x01" "b.txt", ERROR_INVALID_NAME, nullptr, false},
    {"Tab", "a\tb.txt", ERROR_INVALID_NAME, nullptr, false},
    {"LineFeed", "a\nb.txt", ERROR_INVALID_NAME, nullptr, false},
    {"CarriageReturn", "a\rb.txt", ERROR_INVALID_NAME, nullptr, false},
    {"Escape", "a\x1b" "[31mb.txt", ERROR_INVALID_NAME, nullptr, false},
    {"ControlCharacter1F", "a\x1f" "b.txt", ERROR_INVALID_NAME, nullptr, false},
    // Windows itself creates the whole name.
    {"NameOver255BytesUnder255Units", kNinetyEuros.c_str(), NO_ERROR, kNinetyEurosAsWineStoresThem.c_str(), true,
     ERROR_FILENAME_EXCED_RANGE},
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

// The POSIX layer creates exactly the name given, as an ordinary file, and reaches it by that
// name again; Windows refuses, trims or reroutes it.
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
        EXPECT_EQ(code, nameCase.posixCode);
        if (nameCase.posixCode != NO_ERROR) {
            EXPECT_EQ(namesIn(native("dir")), std::set<std::string>{});
            return;
        }
        EXPECT_EQ(namesIn(native("dir")), std::set<std::string>{nameCase.given});
        const std::wstring created = path(std::string("dir/") + nameCase.given);
        EXPECT_NE(GetFileAttributesW(created.c_str()), INVALID_FILE_ATTRIBUTES) << GetLastError();
        EXPECT_EQ(openOutcome(created, GENERIC_READ, OPEN_EXISTING), kSucceeded);
        EXPECT_TRUE(searchAll(path("dir/*")).find(Kelm::Transcoder::asUTF16(nameCase.given)));
        EXPECT_TRUE(DeleteFileW(created.c_str())) << GetLastError();
        EXPECT_EQ(namesIn(native("dir")), std::set<std::string>{});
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
