// Directory searches: what they yield, in which order, with which details, and how they end.
#include "Win32LayerFixture.h"
#include "support/SymbolicLink.h"
#include "support/UnprivilegedChild.h"

#include <platform/FolderSearch.h>

#include <Kelm/Transcoder.h>

#include <algorithm>
#include <set>

namespace OstrelTest {
namespace {

// Runs file searches over a small known folder and compares the entries, their details and the
// code that ends the search with what Win32 promises. The fixture adds "list" to the test folder,
// each test passes a pattern to a search helper, and the SearchResult that comes back holds the
// entries in the order found, the opening state and the end code. Names are mostly compared as
// sets, so a test that cares about order or count looks at the entries themselves. Two tests take
// away access to "list" and search it from a child running as another user.
class DirectorySearchTest : public Win32LayerTest {
protected:
    // The inherited SetUp has to run first, since the lines after it write into the test folder.
    // Names such as "dir", "readonly.txt" and "rodir" are not made here; tests that use them rely
    // on the inherited fixture.
    void SetUp() override
    {
        Win32LayerTest::SetUp();
        temp.makeDirectory("list");
        temp.writeFile("list/a.txt", "abc");
        temp.writeFile("list/b.txt", "");
        temp.makeDirectory("list/sub");
    }

    // The set drops order and duplicates: a search that gave "a.txt" twice would compare equal to
    // one that gave it once. A test that must notice this checks entries.size() as well.
    static std::set<std::wstring> namesOf(const SearchResult& result)
    {
        std::set<std::wstring> names;
        for (const FoundEntry& entry : result.entries)
            names.insert(entry.name);
        return names;
    }
};

TEST_F(DirectorySearchTest, YieldsDotEntriesFirstThenEveryObject)
{
    const SearchResult result = searchAll(path("list") + kWin32Separator + L"*");
    ASSERT_TRUE(result.opened) << result.endCode;
    // Two dot entries plus a.txt, b.txt and sub make five. The count catches a duplicate that the
    // set below would hide, and as an ASSERT it keeps the indexing that follows within bounds.
    ASSERT_EQ(result.entries.size(), 5u);
    EXPECT_EQ(result.entries[0].name, L".");
    EXPECT_EQ(result.entries[1].name, L"..");
    // Past the two dot entries the order is left open, because it is up to the file system.
    EXPECT_EQ(namesOf(result), (std::set<std::wstring>{L".", L"..", L"a.txt", L"b.txt", L"sub"}));
    EXPECT_EQ(result.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));

    EXPECT_NE(result.entries[0].data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    const FoundEntry* file = result.find(L"a.txt");
    ASSERT_TRUE(file);
    // The whole value is compared, not one bit, so an extra attribute on a plain file fails too.
    EXPECT_EQ(file->data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(file->data.nFileSizeLow, 3u);
    EXPECT_EQ(file->data.nFileSizeHigh, 0u);
    // "a.txt" already fits the 8.3 form, so there is no separate short name to report.
    EXPECT_EQ(file->data.cAlternateFileName[0], L'\0');
    const FoundEntry* directory = result.find(L"sub");
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(DirectorySearchTest, EmptyDirectoryYieldsOnlyTheDotEntries)
{
    const SearchResult result = searchAll(path("dir") + kWin32Separator + L"*");
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(namesOf(result), (std::set<std::wstring>{L".", L".."}));
    EXPECT_EQ(result.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST_F(DirectorySearchTest, EndedSearchStaysEnded)
{
    WIN32_FIND_DATAW data;
    // The pattern is an exact name, so opening the search already hands out its only entry and the
    // very first FindNextFileW must report the end.
    HANDLE search = FindFirstFileW(path("list/a.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // Asking again must neither restart the search nor change the code.
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // Reaching the end does not close the handle; it stays valid until FindClose.
    EXPECT_TRUE(FindClose(search));
}

struct PatternCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* pattern;
    std::set<std::wstring> expected;
};

// The dot entries go through the pattern like other names: "*.txt" leaves them out, "*.*" brings
// them in. "*.*" also finds "sub", which has no dot at all, so the pattern cannot be taken
// literally. In "s?b" the question mark stands for the "u".
const PatternCase kPatternCases[] = {
    {"ExactNameFindsThatEntryAlone", "a.txt", {L"a.txt"}},
    {"ExactNameFindsADirectoryAsItself", "sub", {L"sub"}},
    {"StarAndSuffix", "*.txt", {L"a.txt", L"b.txt"}},
    {"QuestionMarkIsOneCharacter", "?.txt", {L"a.txt", L"b.txt"}},
    {"PrefixAndStar", "a*", {L"a.txt"}},
    {"QuestionMarkInside", "s?b", {L"sub"}},
    {"StarDotStarMatchesEverything", "*.*", {L".", L"..", L"a.txt", L"b.txt", L"sub"}},
};

// WithParamInterface adds only the parameter; the test base class already comes through
// DirectorySearchTest, and inheriting TestWithParam would bring in a second one.
class SearchPatternTest : public DirectorySearchTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(SearchPatternTest, LastComponentSelectsTheEntries)
{
    const SearchResult result = searchAll(path(std::string("list/") + GetParam().pattern));
    ASSERT_TRUE(result.opened) << result.endCode;
    EXPECT_EQ(namesOf(result), GetParam().expected);
    EXPECT_EQ(result.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

INSTANTIATE_TEST_SUITE_P(Patterns, SearchPatternTest, ::testing::ValuesIn(kPatternCases),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST_F(DirectorySearchTest, TimesAreFileTimesAndAgreeWithTheAttributeQuery)
{
    // 2000-01-01 00:00 UTC in 100-nanosecond intervals since 1601.
    const std::uint64_t millennium = 125911584000000000ull;
    // A fixed time makes an exact comparison possible; the same value must come back through the
    // search and through the attribute query.
    setLastWriteTime(native("list/a.txt"), millennium);
    const SearchResult result = searchAll(path("list/a.txt"));
    ASSERT_EQ(result.entries.size(), 1u);
    const WIN32_FIND_DATAW& found = result.entries[0].data;
    EXPECT_EQ(fileTimeValue(found.ftLastWriteTime), millennium);

    WIN32_FILE_ATTRIBUTE_DATA queried;
    ASSERT_TRUE(GetFileAttributesExW(path("list/a.txt").c_str(), GetFileExInfoStandard, &queried));
    EXPECT_EQ(fileTimeValue(queried.ftLastWriteTime), millennium);
    // The test sets neither the creation nor the access time, so it can only require that both
    // calls report the same values.
    EXPECT_EQ(fileTimeValue(queried.ftCreationTime), fileTimeValue(found.ftCreationTime));
    EXPECT_EQ(fileTimeValue(queried.ftLastAccessTime), fileTimeValue(found.ftLastAccessTime));
    // Created within the last day: the conversion has the epoch and the unit right.
    const SearchResult fresh = searchAll(path("list/b.txt"));
    ASSERT_EQ(fresh.entries.size(), 1u);
    const std::uint64_t created = fileTimeValue(fresh.entries[0].data.ftCreationTime);
    // This lies 7305 days of 864000000000 units after the millennium value above. A count still
    // based on 1970 would be near 1.7e16, and one in seconds near 1.3e10, so either mistake falls
    // far below the bound.
    const std::uint64_t year2020 = 132223104000000000ull;
    EXPECT_GT(created, year2020);
}

TEST_F(DirectorySearchTest, SizesOver4GiBComeInHighAndLowParts)
{
    // The file is sparse so that its 5 GiB need not be written. The size is 5368709127 bytes: one
    // whole 4 GiB unit goes to the high part, and 1 GiB + 7 = 1073741831 remains for the low part.
    makeSparseFile(native("list/big.bin"), (5ull << 30) + 7);
    const SearchResult result = searchAll(path("list/*.bin"));
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].data.nFileSizeHigh, 1u);
    EXPECT_EQ(result.entries[0].data.nFileSizeLow, (1u << 30) + 7);
}

TEST_F(DirectorySearchTest, DotFilesAreHidden)
{
    temp.writeFile("list/.hidden", "x");
    const SearchResult result = searchAll(path("list/*"));
    const FoundEntry* hidden = result.find(L".hidden");
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The attribute query must apply the same rule as the search, or a file would be hidden in one
    // and visible in the other.
    EXPECT_NE(GetFileAttributesW(path("list/.hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // "." begins with a dot too, but it is the folder itself and must not count as a hidden name.
    EXPECT_EQ(result.find(L".")->data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(DirectorySearchTest, ReadOnlyEntriesCarryTheAttribute)
{
    const SearchResult result = searchAll(path("*"));
    ASSERT_TRUE(result.find(L"readonly.txt"));
    EXPECT_NE(result.find(L"readonly.txt")->data.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
    // The skip stands after the file checks, so those still run under Wine; GTEST_SKIP leaves the
    // test at once.
    if (runningUnderWine())
        GTEST_SKIP() << "Wine's SetFileAttributesW leaves a directory writable, so no directory is read-only there";
    ASSERT_TRUE(result.find(L"rodir"));
    EXPECT_EQ(result.find(L"rodir")->data.dwFileAttributes,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

TEST_F(DirectorySearchTest, AnEntryWhoseStatusCannotBeReadEndsTheSearchWithItsCode)
{
    // Windows reads each entry's name, size and times from the folder; the Linux layer reads
    // each entry's status on its own, and a user who may read a folder's names but not reach
    // its entries gets none of them. Such an entry is never handed out with made-up values:
    // the search ends, and stays ended, with the code of the refusal.
    if (const std::optional<std::string> reason = makeListableButNotSearchable(native(""), native("list")))
        GTEST_SKIP() << *reason;
    const std::wstring pattern = path("list") + kWin32Separator + L"*";
    // The search runs as an unprivileged user because root passes the permission checks and would
    // read the entries anyway.
    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& report) {
        const SearchResult result = searchAll(pattern);
        report.expect(result.opened, "the search did not open: code " + std::to_string(result.endCode));
        // Only "." may be handed out; ".." counts as a failure like the other names. Collecting
        // them all first lets one message show the full list, for example " a.txt (size 0) b.txt
        // (size 0)".
        std::string handedOut;
        for (const FoundEntry& entry : result.entries)
            if (entry.name != L".")
                handedOut += " " + Kelm::Transcoder::asUTF8(entry.name) + " (size "
                           + std::to_string(entry.data.nFileSizeLow) + ")";
        report.expect(handedOut.empty(), "entries whose status could not be read were handed out:" + handedOut);
        report.expect(result.endCode == ERROR_ACCESS_DENIED,
                      "the search ended with " + std::to_string(result.endCode) + " instead of ERROR_ACCESS_DENIED");
        // Continuing after the failure must repeat the refusal, not turn it into
        // ERROR_NO_MORE_FILES, which would make a broken listing look complete.
        report.expect(result.codeAfterEnd == ERROR_ACCESS_DENIED,
                      "the next call gave " + std::to_string(result.codeAfterEnd) + " instead of ERROR_ACCESS_DENIED");
    }));
}

// FindFirstFileExW at the levels Windows offers is FindFirstFileW; the levels past them are refused.
TEST_F(DirectorySearchTest, TheExtendedSearchAtWindowsLevelsYieldsWhatTheSearchYields)
{
    const std::wstring pattern = path("list") + kWin32Separator + L"*";
    // The plain search is the yardstick, so this test needs no list of its own of what the folder
    // holds.
    const SearchResult plain = searchAll(pattern);
    ASSERT_TRUE(plain.opened) << plain.endCode;
    for (const FINDEX_INFO_LEVELS level : {FindExInfoStandard, FindExInfoBasic}) {
        SCOPED_TRACE(static_cast<int>(level));
        const SearchResult extended = searchAllOpenedBy([&](WIN32_FIND_DATAW& data) {
            return FindFirstFileExW(pattern.c_str(), level, &data, FindExSearchNameMatch, nullptr, 0);
        });
        ASSERT_TRUE(extended.opened) << extended.endCode;
        EXPECT_EQ(namesOf(extended), namesOf(plain));
        EXPECT_EQ(extended.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));
        for (const FoundEntry& entry : extended.entries) {
            // Entries are paired by name, so the two searches may differ in order. Short names are
            // not compared, because FindExInfoBasic leaves them out on Windows.
            const FoundEntry* same = plain.find(entry.name);
            ASSERT_TRUE(same);
            EXPECT_EQ(entry.data.dwFileAttributes, same->data.dwFileAttributes);
            EXPECT_EQ(entry.data.nFileSizeLow, same->data.nFileSizeLow);
        }
    }
    WIN32_FIND_DATAW data;
    // FindExInfoMaxInfoLevel only marks the end of the enumeration. The refused call returns no
    // handle, so there is nothing to close.
    EXPECT_EQ(FindFirstFileExW(pattern.c_str(), FindExInfoMaxInfoLevel, &data, FindExSearchNameMatch, nullptr, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// What the channel's names-only listing opens: on Windows FindFirstFileW, on Linux the layer's
// names-only level. Either tells every name, a folder, a link and what its target is.
TEST_F(DirectorySearchTest, ASearchForNamesTellsEveryNameAndWhichAreFoldersAndLinks)
{
    std::string whyNot;
    // The chain stops at the first link that cannot be made, so whyNot keeps that reason. Targets
    // are relative to the folder holding the link: "sub" means list/sub. The flag tells whether
    // the target is a folder, which Windows must know when it makes the link.
    const bool links = makeSymbolicLink(native("list/to-sub"), "sub", true, whyNot)
        && makeSymbolicLink(native("list/to-file"), "a.txt", false, whyNot)
        && makeSymbolicLink(native("list/dangling"), "missing", false, whyNot);
    const std::wstring pattern = path("list") + kWin32Separator + L"*";
    const SearchResult result = searchAllOpenedBy(
        [&](WIN32_FIND_DATAW& data) { return findFirstFile(pattern.c_str(), data, SearchNeeds::NamesAndKinds); });
    ASSERT_TRUE(result.opened) << result.endCode;
    EXPECT_EQ(result.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    std::set<std::wstring> expected = {L".", L"..", L"a.txt", L"b.txt", L"sub"};
    if (links)
        expected.insert({L"to-sub", L"to-file", L"dangling"});
    EXPECT_EQ(namesOf(result), expected);

    // A missing name yields INVALID_FILE_ATTRIBUTES, which has both kind bits set, so it fails
    // where a plain folder must have one of them and a plain file none.
    const auto attributesOf = [&](const wchar_t* name) {
        const FoundEntry* entry = result.find(name);
        return entry ? entry->data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    };
    // Only these two bits are compared, which leaves the other attributes out of this test.
    constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    EXPECT_EQ(attributesOf(L".") & kKind, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(attributesOf(L"sub") & kKind, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(attributesOf(L"a.txt") & kKind, 0u);
    if (!links)
        GTEST_SKIP() << whyNot;
    // A link to a folder carries both bits. A link to a file carries the link bit alone, and so
    // does a dangling one, since no target is there to call it a folder.
    EXPECT_EQ(attributesOf(L"to-sub") & kKind, kKind);
    EXPECT_EQ(attributesOf(L"to-file") & kKind, static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(attributesOf(L"dangling") & kKind, static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    // For an entry with the reparse point bit, Win32 puts the reparse tag in dwReserved0.
    EXPECT_EQ(result.find(L"to-sub")->data.dwReserved0, IO_REPARSE_TAG_SYMLINK);
}

TEST_F(DirectorySearchTest, ASearchForNamesOfAFolderThatMayBeReadButNotSearchedTellsEveryName)
{
    // The detailed search ends at the first entry there (above); names alone need no entry's
    // status, so the names come as the folder gives them.
    if (const std::optional<std::string> reason = makeListableButNotSearchable(native(""), native("list")))
        GTEST_SKIP() << *reason;
    const std::wstring pattern = path("list") + kWin32Separator + L"*";
    OSTREL_EXPECT_CHILD_PASSED(runAsUnprivilegedUser([&](ChildReport& report) {
        const SearchResult result = searchAllOpenedBy(
            [&](WIN32_FIND_DATAW& data) { return findFirstFile(pattern.c_str(), data, SearchNeeds::NamesAndKinds); });
        report.expect(result.opened, "the search did not open: code " + std::to_string(result.endCode));
        report.expect(namesOf(result) == std::set<std::wstring>{L".", L"..", L"a.txt", L"b.txt", L"sub"},
                      "the names listed were not the folder's " + std::to_string(result.entries.size()));
        const FoundEntry* sub = result.find(L"sub");
        // The kind has to be known although the status of "sub" is out of reach for this user.
        report.expect(sub && (sub->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      "the folder in it was not listed as a folder");
        // Unlike the detailed search of such a folder, this one must come to a normal end.
        report.expect(result.endCode == ERROR_NO_MORE_FILES,
                      "the search ended with " + std::to_string(result.endCode) + " instead of ERROR_NO_MORE_FILES");
    }));
}

// The layer's own level, which Windows has not: no sizes or times, since they would each
// cost a status call.
TEST_F(DirectorySearchTest, TheNamesOnlyLevelGivesNoSizesOrTimes)
{
    if (!kPosixLayer)
        GTEST_SKIP() << "FindExInfoNamesOnly is the Linux layer's own level; Windows reads everything at once";
    const SearchResult result = searchAllOpenedBy(
        [&](WIN32_FIND_DATAW& data) { return findFirstFile((path("list") + L"/*").c_str(), data, SearchNeeds::NamesAndKinds); });
    const FoundEntry* file = result.find(L"a.txt");
    ASSERT_TRUE(file);
    // a.txt holds three bytes, so zero here shows that the size was left out, not that the file is
    // empty.
    EXPECT_EQ(file->data.nFileSizeLow, 0u);
    EXPECT_EQ(fileTimeValue(file->data.ftLastWriteTime), 0u);
    EXPECT_EQ(file->data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

} // namespace
} // namespace OstrelTest
