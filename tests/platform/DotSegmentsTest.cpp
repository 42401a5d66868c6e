// Dot segments in a path: Win32 removes "." and ".." from the text of a path before it asks
// the disk, and the POSIX layer does the same before any system call, so that one spelling
// reaches one object on both systems:
// - "." goes; ".." takes the name before it away, whatever that name is: a file, a missing
//   name or a link ("missing/../x", "file.txt/../x" and "link/../x" are all the "x" beside);
// - ".." at the root stays at the root;
// - runs of separators count as one;
// - a trailing separator stays ("dir/./" is "dir/", "file.txt/./" is a file with a trailing
//   separator), a final "." or ".." leaves none ("file.txt/." is the file).
// The layer applies these to the text it is given, in every call; a path through a held
// folder ("/proc/self/fd/N/name") is text too, so ".." right after the descriptor climbs to
// "/proc/self/fd", never to the held folder's parent.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"
#include "support/SymbolicLink.h"

#include <functional>
#include <ostream>
#include <string>

namespace OstrelTest {
namespace {

// What a query of the path finds: a file, a directory, or nothing, with the code.
constexpr DWORD kFindsFile = 0xFFFFFFF0;
constexpr DWORD kFindsDirectory = 0xFFFFFFF1;

DWORD whatTheAttributesFind(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kFindsDirectory : kFindsFile;
}

struct DotSegmentQuery {
    const char* name;
    const char* path; // relative to the test folder, '/' separated
    DWORD finds;
};

void PrintTo(const DotSegmentQuery& query, std::ostream* out)
{
    *out << query.path;
}

const DotSegmentQuery kDotSegmentQueries[] = {
    {"ParentOfAFolder", "full/../file.txt", kFindsFile},
    {"ParentOfAMissingName", "missing/../file.txt", kFindsFile},
    {"ParentOfAFile", "file.txt/../file.txt", kFindsFile},
    {"ParentOfTwoMissingNames", "missing/other/../../file.txt", kFindsFile},
    {"CurrentFolderInTheMiddle", "full/./inner.txt", kFindsFile},
    {"DoubledSeparatorBeforeParent", "full//../file.txt", kFindsFile},
    {"FinalCurrentFolderOfAFile", "file.txt/.", kFindsFile},
    {"FinalCurrentFolderOfADirectory", "dir/.", kFindsDirectory},
    {"FinalParentOfAFile", "full/inner.txt/..", kFindsDirectory},
    {"FinalParentWithTrailingSeparator", "file.txt/../", kFindsDirectory},
    {"CurrentFolderWithTrailingSeparatorOnADirectory", "dir/./", kFindsDirectory},
    // The separator stays: the file named with a trailing separator, as Windows refuses it.
    {"CurrentFolderWithTrailingSeparatorOnAFile", "file.txt/./", ERROR_PATH_NOT_FOUND},
    // What remains is looked up as it stands: a missing folder on the way is still missing.
    {"MissingFolderLeftAfterTheParent", "missing/x/../y", ERROR_PATH_NOT_FOUND},
    {"MissingNameLeftAfterTheParent", "missing/../none.txt", ERROR_FILE_NOT_FOUND},
};

class DotSegmentQueryTest : public Win32LayerTest, public ::testing::WithParamInterface<DotSegmentQuery> {};

TEST_P(DotSegmentQueryTest, FindsWhatTheTextWithoutDotSegmentsNames)
{
    SetLastError(0);
    EXPECT_EQ(whatTheAttributesFind(path(GetParam().path)), GetParam().finds);
}

INSTANTIATE_TEST_SUITE_P(Paths, DotSegmentQueryTest, ::testing::ValuesIn(kDotSegmentQueries),
                         [](const ::testing::TestParamInfo<DotSegmentQuery>& info) { return info.param.name; });

// Each call that takes a path removes them, changes included.
struct DotSegmentChange {
    const char* name;
    std::function<DWORD(const PathOf&)> call;
    const char* madeOrKept; // exists afterwards, or nullptr
    const char* gone;       // no longer exists afterwards, or nullptr
};

void PrintTo(const DotSegmentChange& change, std::ostream* out)
{
    *out << change.name;
}

const DotSegmentChange kDotSegmentChanges[] = {
    {"CreateDirectoryBesideAMissingName",
     [](const PathOf& p) { return outcome(CreateDirectoryW(p("missing/../made").c_str(), nullptr)); }, "made",
     "missing"},
    {"CreateFileBesideAMissingName",
     [](const PathOf& p) { return openOutcome(p("missing/../made.txt"), GENERIC_WRITE, CREATE_NEW); }, "made.txt",
     "missing"},
    {"RemoveDirectoryNamedWithAFinalCurrentFolder",
     [](const PathOf& p) { return outcome(RemoveDirectoryW(p("dir/.").c_str())); }, nullptr, "dir"},
    {"RemoveDirectoryNamedAsTheParentOfAMissingName",
     [](const PathOf& p) { return outcome(RemoveDirectoryW(p("dir/missing/..").c_str())); }, nullptr, "dir"},
    {"DeleteFileThroughAParent",
     [](const PathOf& p) { return outcome(DeleteFileW(p("missing/../full/inner.txt").c_str())); }, "full",
     "full/inner.txt"},
    {"MoveFileBetweenSpellingsWithDotSegments",
     [](const PathOf& p) { return outcome(MoveFileW(p("missing/../file.txt").c_str(), p("dir/./moved.txt").c_str())); },
     "dir/moved.txt", "file.txt"},
};

class DotSegmentChangeTest : public Win32LayerTest, public ::testing::WithParamInterface<DotSegmentChange> {};

TEST_P(DotSegmentChangeTest, ChangesWhatTheTextWithoutDotSegmentsNames)
{
    const DotSegmentChange& change = GetParam();
    SetLastError(0);
    EXPECT_EQ(change.call([this](const std::string& relative) { return path(relative); }), kSucceeded);
    if (change.madeOrKept) {
        EXPECT_TRUE(temp.exists(change.madeOrKept));
    }
    if (change.gone) {
        EXPECT_FALSE(temp.exists(change.gone));
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, DotSegmentChangeTest, ::testing::ValuesIn(kDotSegmentChanges),
                         [](const ::testing::TestParamInfo<DotSegmentChange>& info) { return info.param.name; });

using DotSegmentTest = Win32LayerTest;

TEST_F(DotSegmentTest, CreatingTheCurrentFolderOfADirectoryFindsItThere)
{
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(path("dir/.").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(DotSegmentTest, SearchesNameWhatTheTextWithoutDotSegmentsNames)
{
    const SearchResult inside = searchAll(path("missing/../full/./*"));
    EXPECT_TRUE(inside.find(L"inner.txt"));
    // The folder itself, by its own name: no "." entry.
    const SearchResult itself = searchAll(path("full/."));
    ASSERT_EQ(itself.entries.size(), 1u);
    EXPECT_EQ(itself.entries[0].name, L"full");
}

// ".." at the root is the root: any number of them, then the test folder's own path again,
// reaches the test folder.
TEST_F(DotSegmentTest, ParentOfTheRootIsTheRoot)
{
    const std::wstring folder = win32Path(temp.path());
    // After the drive on Windows ("Z:"), from the start on POSIX.
    const std::wstring::size_type rootEnd = folder.find(kWin32Separator);
    ASSERT_NE(rootEnd, std::wstring::npos);
    std::wstring climbing = folder;
    for (int level = 0; level < 16; ++level)
        climbing += std::wstring(1, kWin32Separator) + L"..";
    const std::wstring again = climbing + folder.substr(rootEnd) + kWin32Separator + L"file.txt";
    EXPECT_EQ(whatTheAttributesFind(again), kFindsFile);
    EXPECT_EQ(whatTheAttributesFind(climbing), kFindsDirectory);
}

// POSIX has no UNC paths: Linux reads a leading "//" as "/", and so does the layer, with the
// dot segments after it. On Windows "\\server\share" names a share, whose root ".." never
// climbs above.
TEST_F(DotSegmentTest, LeadingDoubleSeparatorIsTheRootOnPosix)
{
    if (!kPosixLayer)
        GTEST_SKIP() << "a leading double separator names a server's share on Windows, and this test has no server";
    const std::wstring folder = win32Path(temp.path());
    EXPECT_EQ(whatTheAttributesFind(L"/" + folder + L"/file.txt"), kFindsFile);
    // "//tmp/.." is the root, as "/tmp/.." is: "//tmp" is no share to stay in.
    const std::wstring firstName = folder.substr(0, folder.find(L'/', 1));
    EXPECT_EQ(whatTheAttributesFind(L"/" + firstName + L"/.." + folder + L"/file.txt"), kFindsFile);
}

// A link on the way is taken away with the ".." after it, as its name is, and is never
// followed: the path stays beside the link, wherever the link leads.
TEST_F(DotSegmentTest, ParentOfALinkIsTheFolderHoldingTheLink)
{
    temp.makeDirectory("full/deeper");
    temp.writeFile("dir/inner.txt", "beside the link");
    std::string whyNot;
    if (!makeSymbolicLink(native("dir/deep"), "../full/deeper", true, whyNot)
        || !makeSymbolicLink(native("dir/dangling"), "../missing", false, whyNot))
        GTEST_SKIP() << "No symbolic links to test: " << whyNot;

    // Followed, "dir/deep/.." would be "full", which holds another inner.txt.
    HANDLE file = openFile(path("dir/deep/../inner.txt"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    char data[32] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, data, sizeof data - 1, &read, nullptr));
    CloseHandle(file);
    EXPECT_EQ(std::string(data, read), "beside the link");

    EXPECT_EQ(whatTheAttributesFind(path("dir/dangling/../inner.txt")), kFindsFile);
    // Removing "dir/deep/." removes the link itself, which is what the text names; its target stays.
    EXPECT_TRUE(RemoveDirectoryW(path("dir/deep/.").c_str())) << GetLastError();
    EXPECT_FALSE(temp.exists("dir/deep"));
    EXPECT_TRUE(temp.exists("full/deeper"));
}

} // namespace
} // namespace OstrelTest
