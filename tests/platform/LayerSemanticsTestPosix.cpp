// What only the POSIX layer has to get right: names as bytes, links, permission bits,
// pipes, and the system's own texts for errno failures.
#include "CallOutcome.h"
#include "Win32LayerFixture.h"

#include <Kelm/Transcoder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace OstrelTest {
namespace {

using PosixSemanticsTest = Win32LayerTest;

// Makes the file with the system call, so the bytes of the name do not pass through the layer
// under test. O_EXCL makes an existing file a failure. A failed ASSERT leaves only this function;
// the calling test goes on.
void makeFileNamed(const std::string& nativePath)
{
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
}

// Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the file
// type. stat follows links, so for a link this is the mode of its target.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Taken from /proc because umask() can be read only by setting it, which would change it for the
// whole process for a moment. If the file cannot be opened or has no such line, the common 022 is
// assumed.
mode_t processUmask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    if (status)
        std::fclose(status);
    return static_cast<mode_t>(mask);
}

TEST_F(PosixSemanticsTest, BytesThatAreNotUtf8ComeBackAsEscapesAndReachTheSameFile)
{
    const std::string nativeName = "bad\xff\xfe.txt";
    makeFileNamed(temp.path().string() + "/dir/" + nativeName);
    const SearchResult result = searchAll(path("dir/*"));
    // Each byte that is not UTF-8 becomes one lone low surrogate, 0xDC00 plus the byte: 0xFF gives
    // 0xDCFF and 0xFE gives 0xDCFE. Valid text contains no lone surrogate, so these can be turned
    // back into the bytes.
    const std::wstring escaped = {L'b', L'a', L'd', 0xDCFF, 0xDCFE, L'.', L't', L'x', L't'};
    ASSERT_TRUE(result.find(escaped));

    const std::wstring escapedPath = path("dir") + L"/" + escaped;
    // The listed name is sent back for attributes, an open and a delete, since a name that can be
    // listed but not used would leave the file out of reach.
    EXPECT_NE(GetFileAttributesW(escapedPath.c_str()), INVALID_FILE_ATTRIBUTES);
    HANDLE file = openFile(escapedPath, GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileW(escapedPath.c_str()));
    // Asked with the raw bytes, past the layer, to show that the delete hit this very file.
    EXPECT_NE(::access((temp.path().string() + "/dir/" + nativeName).c_str(), F_OK), 0);
}

// The three-byte form of U+DCFF is no UTF-8; read as the unit, it would be the escape of
// the byte 0xFF, and one of the two files could not be reached. Each name reaches its own
// file, also once it has gone through the text a host shows and sends back.
TEST_F(PosixSemanticsTest, NamesHoldingTheFormOfAnEscapeAndTheEscapedByteStayApart)
{
    // The bits of ED B3 BF are 1101, 110011 and 111111, which join to 0xDCFF, the same unit that
    // stands for the lone byte 0xFF in the other name.
    const std::string escapeForm = "\xED\xB3\xBF-amb";
    const std::string escapedByte = "\xFF-amb";
    for (const std::string& name : {escapeForm, escapedByte}) {
        const int fd = ::open((temp.path().string() + "/dir/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0666);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Each file holds its own raw name, so the content read later tells which of the two files
        // a listed name reached.
        ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
        ::close(fd);
    }
    const SearchResult result = searchAll(path("dir/*"));
    std::set<std::wstring> listed;
    for (const FoundEntry& entry : result.entries)
        if (entry.name != L"." && entry.name != L"..")
            listed.insert(entry.name);
    // The names go into a set, so two files listed under one and the same name would count as one
    // and fail here.
    ASSERT_EQ(listed.size(), 2u);

    std::set<std::string> reached;
    for (const std::wstring& name : listed) {
        // Through UTF-8 and back, as a host would do it; the units standing for raw bytes have to
        // survive the trip.
        const std::wstring sentBack = Kelm::Transcoder::asUTF16(Kelm::Transcoder::asUTF8(name));
        HANDLE file = openFile(path("dir") + L"/" + sentBack, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char content[32] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, content, sizeof content, &read, nullptr));
        CloseHandle(file);
        reached.insert(std::string(content, read));
    }
    // Two different names that both led to one file would leave a single entry in the set.
    EXPECT_EQ(reached, (std::set<std::string>{escapeForm, escapedByte}));
}

TEST_F(PosixSemanticsTest, Utf8NamesAreListedInUtf16)
{
    temp.writeFile("dir/\xc3\xa9\xf0\x9f\x98\x80.txt", "");
    const SearchResult result = searchAll(path("dir/*"));
    // The bytes C3 A9 are U+00E9, one unit. F0 9F 98 80 is U+1F600, beyond 16 bits: less 0x10000
    // it is 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. A wchar_t holds one
    // UTF-16 unit here, even where it is wider.
    const std::wstring name = {0xE9, 0xD83D, 0xDE00, L'.', L't', L'x', L't'};
    ASSERT_TRUE(result.find(name));
    EXPECT_NE(GetFileAttributesW((path("dir") + L"/" + name).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PosixSemanticsTest, BackslashIsAnOrdinaryCharacterOfAName)
{
    temp.writeFile("dir/a\\b.txt", "x");
    const SearchResult all = searchAll(path("dir/*"));
    EXPECT_TRUE(all.find(L"a\\b.txt"));
    // In the pattern the backslash stands for itself and the star matches the rest, so the one
    // entry is found in dir and not in a folder named a.
    const SearchResult matched = searchAll(path("dir/a\\*"));
    ASSERT_EQ(matched.entries.size(), 1u);
    EXPECT_EQ(matched.entries[0].name, L"a\\b.txt");
    EXPECT_NE(GetFileAttributesW(path("dir/a\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // Were the backslash taken as a separator, this would look for a inside dir. Here it is one
    // name in the temporary folder, and no such file exists.
    EXPECT_EQ(GetFileAttributesW(path("dir\\a").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder held open is named through /proc/self/fd/N, also once it has been renamed. Dot
// segments there are text, as in every path: "N/sub/.." is the held folder, and "N/.." is
// /proc/self/fd itself, never the held folder's parent.
TEST_F(PosixSemanticsTest, AHeldFolderIsReachedThroughItsDescriptorWithDotSegmentsTakenFromTheText)
{
    // Opened before the rename, because a descriptor stays with the folder itself and not with the
    // path it was opened by.
    const int held = ::open(native("full").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    std::filesystem::rename(native("full"), native("moved"));
    temp.makeDirectory("moved/sub");
    const std::wstring through = L"/proc/self/fd/" + std::to_wstring(held);

    // The four spellings name the same file once dots, doubled slashes and "sub/.." are worked out
    // in the text.
    for (const wchar_t* name : {L"/inner.txt", L"/./inner.txt", L"/sub/../inner.txt", L"/sub//..//inner.txt"}) {
        SCOPED_TRACE(Kelm::Transcoder::asUTF8(name));
        HANDLE file = openFile(through + name, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
        char data[16] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, data, sizeof data, &read, nullptr));
        CloseHandle(file);
        EXPECT_EQ(std::string(data, read), "inner");
    }

    // Creating needs the same treatment of dot segments as opening: the file has to land in the
    // held folder, not in sub.
    HANDLE made = openFile(through + L"/sub/../made.txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(made);
    EXPECT_TRUE(temp.exists("moved/made.txt"));
    EXPECT_TRUE(DeleteFileW((through + L"/made.txt").c_str())) << GetLastError();
    EXPECT_FALSE(temp.exists("moved/made.txt"));

    // Taken as text this is /proc/self/fd/file.txt, which does not exist. The parent of the held
    // folder does have a file.txt, so a lookup that followed the descriptor first and went up from
    // there would wrongly succeed.
    EXPECT_EQ(GetFileAttributesW((through + L"/../file.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ::close(held);
}

TEST_F(PosixSemanticsTest, EveryCallThroughAHeldFolderActsInThatFolderAfterItsPathChanged)
{
    // O_PATH gives a descriptor that only marks a place in the tree and cannot be read from, so
    // the calls have to manage with that.
    const int held = ::open(native("full").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    std::filesystem::rename(native("full"), native("moved"));
    // A new folder takes over the old path. A call that went back to the path the descriptor was
    // opened by would act in this one, and the checks in moved would fail.
    temp.makeDirectory("full");
    temp.writeFile("moved/keep.txt", "keep");
    const std::wstring through = L"/proc/self/fd/" + std::to_wstring(held) + L"/";

    EXPECT_TRUE(CreateDirectoryW((through + L"made").c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(temp.exists("moved/made"));
    EXPECT_TRUE(RemoveDirectoryW((through + L"made").c_str())) << GetLastError();
    EXPECT_FALSE(temp.exists("moved/made"));

    // Both names go through the descriptor here; the missing source and the taken target below
    // must then fail with the same codes as for ordinary paths.
    EXPECT_TRUE(MoveFileW((through + L"inner.txt").c_str(), (through + L"renamed.txt").c_str())) << GetLastError();
    EXPECT_TRUE(temp.exists("moved/renamed.txt"));
    EXPECT_FALSE(MoveFileW((through + L"gone.txt").c_str(), (through + L"other.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileW((through + L"renamed.txt").c_str(), (through + L"keep.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Out of the held folder by its descriptor, into the folder now at its old path.
    EXPECT_TRUE(MoveFileW((through + L"renamed.txt").c_str(), path("full/out.txt").c_str())) << GetLastError();
    EXPECT_TRUE(temp.exists("full/out.txt"));

    EXPECT_TRUE(SetFileAttributesW((through + L"keep.txt").c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
    // Read-only means that none of the three write bits is left, whichever class of user they
    // belong to.
    EXPECT_EQ(modeOf(native("moved/keep.txt")) & 0222, 0u);
    // POSIX lets a read-only file be unlinked if its folder is writable. The layer refuses as
    // Windows does, so the attribute has to be cleared before the delete below can work.
    EXPECT_FALSE(DeleteFileW((through + L"keep.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(SetFileAttributesW((through + L"keep.txt").c_str(), FILE_ATTRIBUTE_NORMAL)) << GetLastError();
    EXPECT_TRUE(DeleteFileW((through + L"keep.txt").c_str())) << GetLastError();
    EXPECT_FALSE(temp.exists("moved/keep.txt"));
    ::close(held);
}

// Paths that look like a name below a held descriptor but are not one fail as the kernel
// fails them through /proc: nothing is reached through a descriptor that is not open (closed,
// or never opened), or one that is open on no folder, or under a number the kernel does not
// read as one. Every call that takes a path fails so, with the code it gives for that path
// where the /proc entry is missing or no folder.
TEST_F(PosixSemanticsTest, WhatIsNoNameBelowAnOpenDescriptorFailsAsTheKernelFailsIt)
{
    const int file = ::open(native("file.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0) << std::strerror(errno);
    // Stays open until the end of the test, as its number serves the leading-zero case and the
    // last check.
    const int folder = ::open(native("full").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0) << std::strerror(errno);
    // Duplicated and closed at once to get a number that was valid a moment ago. The system hands
    // out the lowest free number, so a descriptor opened and kept after this point could take it
    // and spoil the case.
    const int closed = ::dup(folder);
    ASSERT_GE(closed, 0);
    ::close(closed);
    const std::wstring below = L"/proc/self/fd/";
    // A search names a file in place of its folder no folder's name.
    const struct {
        const char* what;
        std::wstring path;
        // Used for the searches alone; the other calls expect ERROR_PATH_NOT_FOUND in every case,
        // including the one with the file's descriptor.
        DWORD searchCode;
    } cases[] = {
        {"a closed descriptor", below + std::to_wstring(closed) + L"/inner.txt", ERROR_PATH_NOT_FOUND},
        {"a closed descriptor, deeper", below + std::to_wstring(closed) + L"/sub/inner.txt", ERROR_PATH_NOT_FOUND},
        {"a descriptor never opened", below + std::to_wstring(INT_MAX) + L"/inner.txt", ERROR_PATH_NOT_FOUND},
        {"a leading zero", below + L"0" + std::to_wstring(folder) + L"/inner.txt", ERROR_PATH_NOT_FOUND},
        {"a file's descriptor", below + std::to_wstring(file) + L"/inner.txt", ERROR_INVALID_NAME},
        {"a number past any descriptor", below + L"99999999999999999999/inner.txt", ERROR_PATH_NOT_FOUND},
    };
    using Call = std::pair<const char*, std::function<DWORD(const std::wstring&)>>;
    // Each entry runs one call on the path and returns the code it ended with, so a single loop
    // can check them. The entries that create, empty, move or delete would leave traces if they
    // reached anything.
    const Call calls[] = {
        {"GetFileAttributesW", [](const std::wstring& probe) { return attributesOutcome(probe); }},
        {"GetFileAttributesExW",
         [](const std::wstring& probe) {
             WIN32_FILE_ATTRIBUTE_DATA data;
             return outcome(GetFileAttributesExW(probe.c_str(), GetFileExInfoStandard, &data));
         }},
        {"SetFileAttributesW",
         [](const std::wstring& probe) { return outcome(SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY)); }},
        {"CreateFileW, CREATE_ALWAYS",
         [](const std::wstring& probe) { return openOutcome(probe, GENERIC_WRITE, CREATE_ALWAYS); }},
        {"CreateFileW, CREATE_NEW", [](const std::wstring& probe) { return openOutcome(probe, GENERIC_WRITE, CREATE_NEW); }},
        {"CreateFileW, OPEN_ALWAYS",
         [](const std::wstring& probe) { return openOutcome(probe, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS); }},
        {"CreateFileW, OPEN_EXISTING", [](const std::wstring& probe) { return openOutcome(probe, GENERIC_READ, OPEN_EXISTING); }},
        {"CreateFileW, TRUNCATE_EXISTING",
         [](const std::wstring& probe) { return openOutcome(probe, GENERIC_WRITE, TRUNCATE_EXISTING); }},
        {"CreateFileW, for queries",
         [](const std::wstring& probe) {
             // Opened without access rights and with the flags for directories and links, so the
             // refusal has to come from the path and not from the kind of object or the rights.
             HANDLE object = openFile(probe, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
             if (object == INVALID_HANDLE_VALUE)
                 return GetLastError();
             CloseHandle(object);
             return kSucceeded;
         }},
        {"CreateDirectoryW", [](const std::wstring& probe) { return outcome(CreateDirectoryW(probe.c_str(), nullptr)); }},
        {"RemoveDirectoryW", [](const std::wstring& probe) { return outcome(RemoveDirectoryW(probe.c_str())); }},
        {"DeleteFileW", [](const std::wstring& probe) { return outcome(DeleteFileW(probe.c_str())); }},
        {"MoveFileW, from it",
         [this](const std::wstring& probe) { return outcome(MoveFileW(probe.c_str(), path("moved.txt").c_str())); }},
        {"MoveFileW, to it",
         [this](const std::wstring& probe) { return outcome(MoveFileW(path("file.txt").c_str(), probe.c_str())); }},
    };
    // Kept apart from the other calls because their expected code depends on the case. The pattern
    // entry replaces the last name, so ".../inner.txt" is searched as ".../inner*".
    const Call searches[] = {
        {"FindFirstFileW, one name", [](const std::wstring& probe) { return searchOutcome(probe); }},
        {"FindFirstFileW, a pattern",
         [](const std::wstring& probe) { return searchOutcome(probe.substr(0, probe.rfind(L'/') + 1) + L"inner*"); }},
    };
    for (const auto& probe : cases) {
        SCOPED_TRACE(probe.what);
        for (const Call& call : calls) {
            SCOPED_TRACE(call.first);
            EXPECT_EQ(call.second(probe.path), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        }
        for (const Call& search : searches) {
            SCOPED_TRACE(search.first);
            EXPECT_EQ(search.second(probe.path), probe.searchCode);
        }
    }
    // The folder behind the leading zero is open and really holds inner.txt. That the file is
    // still there shows that no delete or move took "0N" for the descriptor N.
    EXPECT_TRUE(temp.exists("full/inner.txt"));
    EXPECT_TRUE(temp.exists("file.txt"));
    // Would exist if a move from one of the paths had found a source.
    EXPECT_FALSE(temp.exists("moved.txt"));
    // The held folder's own path is the folder itself, reached through /proc as it stands.
    EXPECT_EQ(GetFileAttributesW((below + std::to_wstring(folder)).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ::close(folder);
    ::close(file);
}

TEST_F(PosixSemanticsTest, WideCharactersBeyondUtf16AreInvalidNames)
{
    // One wchar_t holding 0x1F600 is more than a UTF-16 unit can be; the same character is valid
    // as the pair 0xD83D, 0xDE00. The layer refuses the name instead of converting it.
    const std::wstring name = path("dir") + L"/" + std::wstring(1, static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(openFile(name, GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// A POSIX link has no mode: it is never read-only, the layer cannot make it so, and asking
// fails rather than passing the change on to the target. Windows would set the link's own
// attribute; this difference is deliberate.
TEST_F(PosixSemanticsTest, ALinkCannotBeMadeReadOnlyAndItsTargetKeepsItsMode)
{
    ASSERT_EQ(::symlink("file.txt", temp.path("tofile").c_str()), 0);
    ASSERT_EQ(::symlink("readonly.txt", temp.path("toreadonly").c_str()), 0);
    // Both modes are taken through the targets' own names, so any change that slips through a link
    // shows up in the comparison at the end.
    const mode_t fileMode = modeOf(native("file.txt"));
    const mode_t readOnlyMode = modeOf(native("readonly.txt"));

    EXPECT_FALSE(SetFileAttributesW(path("tofile").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // Succeeds with nothing to do, since the link does not count as read-only even though its
    // target is. The target must not gain write permission from this.
    EXPECT_TRUE(SetFileAttributesW(path("toreadonly").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(modeOf(native("file.txt")), fileMode);
    EXPECT_EQ(modeOf(native("readonly.txt")), readOnlyMode);
}

// Data goes to the target; the link opened itself holds none to give.
TEST_F(PosixSemanticsTest, ALinkOpenedItselfIsForQueriesOnly)
{
    ASSERT_EQ(::symlink("file.txt", temp.path("tofile").c_str()), 0);
    ASSERT_EQ(::symlink("missing-target", temp.path("dangling").c_str()), 0);
    // CREATE_ALWAYS would empty a target and OPEN_ALWAYS would create a missing one, so both
    // targets are checked after the loop.
    for (const DWORD disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(OPEN_ALWAYS),
                                    static_cast<DWORD>(CREATE_ALWAYS)}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(openFile(path("tofile"), GENERIC_WRITE, disposition, FILE_FLAG_OPEN_REPARSE_POINT),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Just the failure is checked here, not its code. What matters is that the flag keeps the
        // open from creating the target.
        EXPECT_EQ(openFile(path("dangling"), GENERIC_WRITE, disposition, FILE_FLAG_OPEN_REPARSE_POINT),
                  INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(temp.readFile("file.txt"), "hello");
    EXPECT_FALSE(temp.exists("missing-target"));
}

// Followed: creating through a dangling link creates its target, as opening any link reaches
// its target on Windows; only FILE_FLAG_OPEN_REPARSE_POINT or CREATE_NEW keep to the link.
TEST_F(PosixSemanticsTest, CreatingThroughADanglingLinkCreatesItsTargetUnlessTheLinkIsAskedFor)
{
    ASSERT_EQ(::symlink("created.txt", temp.path("dangling").c_str()), 0);
    // CREATE_NEW counts the link itself as an existing name, although following it leads nowhere.
    EXPECT_EQ(openFile(path("dangling"), GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(temp.exists("created.txt"));

    HANDLE created = openFile(path("dangling"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    // The code tells about the target, not the link: the target was missing and has just been
    // created, so it is not ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    CloseHandle(created);
    EXPECT_TRUE(temp.exists("created.txt"));
    // The file was created beside the link and did not take its place.
    EXPECT_NE(GetFileAttributesW(path("dangling").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

TEST_F(PosixSemanticsTest, DanglingAndLoopingLinksAreListedAndNeverEndTheSearch)
{
    temp.makeDirectory("links");
    ASSERT_EQ(::symlink("missing-target", temp.path("links/dangling").c_str()), 0);
    // The link names itself, so following it can never arrive; the kernel gives up with an error.
    ASSERT_EQ(::symlink("loop", temp.path("links/loop").c_str()), 0);
    temp.writeFile("links/z.txt", "z");

    const SearchResult result = searchAll(path("links/*"));
    // The search has to run to its regular end. An entry whose target cannot be looked up must
    // neither stop it early nor be left out.
    EXPECT_EQ(result.endCode, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    std::set<std::wstring> names;
    for (const FoundEntry& entry : result.entries)
        names.insert(entry.name);
    EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"dangling", L"loop", L"z.txt"}));
    ASSERT_TRUE(result.find(L"dangling"));
    // Without a target there is nothing to call a directory, so the link is listed as a
    // non-directory.
    EXPECT_EQ(result.find(L"dangling")->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const DWORD attributes = GetFileAttributesW(path("links/dangling").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // A looping link is a link like any other: it is reported, and deleted, itself.
    EXPECT_EQ(GetFileAttributesW(path("links/loop").c_str()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
              static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_TRUE(DeleteFileW(path("links/loop").c_str()));
    EXPECT_TRUE(DeleteFileW(path("links/dangling").c_str()));
    EXPECT_FALSE(temp.exists("links/dangling"));
}

TEST_F(PosixSemanticsTest, ReadOnlyAttributeMapsToTheWriteBits)
{
    ASSERT_EQ(::chmod(native("file.txt").c_str(), 0664), 0);
    ASSERT_TRUE(SetFileAttributesW(path("file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // All three write bits go and the read bits stay: 0664 without 0222 is 0444.
    EXPECT_EQ(modeOf(native("file.txt")), static_cast<mode_t>(0444));

    // Clearing gives the owner write permission back, and group and others what the umask allows.
    ASSERT_TRUE(SetFileAttributesW(path("file.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    // With a umask of 022 group and others get nothing back, giving 0644; with 002 the group gets
    // its bit, giving 0664. The result does not return to the earlier mode as such, because the
    // cleared bits are not remembered.
    EXPECT_EQ(modeOf(native("file.txt")), static_cast<mode_t>(0444 | S_IWUSR | ((S_IWGRP | S_IWOTH) & ~processUmask())));

    // A file that is writable already keeps its bits.
    ASSERT_EQ(::chmod(native("file.txt").c_str(), 0600), 0);
    // Any attributes without FILE_ATTRIBUTE_READONLY ask for a writable file. This one is writable
    // already, so group and others must not gain a write bit even if the umask would allow it.
    ASSERT_TRUE(SetFileAttributesW(path("file.txt").c_str(), FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(modeOf(native("file.txt")), static_cast<mode_t>(0600));
}

TEST_F(PosixSemanticsTest, AFileWithAnyWriteBitIsNotReadOnly)
{
    // The owner may only read here and others may only write. One write bit in any class is enough
    // for the file not to be reported as read-only.
    ASSERT_EQ(::chmod(native("file.txt").c_str(), 0402), 0);
    EXPECT_EQ(GetFileAttributesW(path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(PosixSemanticsTest, PipesNeitherHangTheOpenNorKillTheWriter)
{
    ASSERT_EQ(::mkfifo(native("pipe").c_str(), 0666), 0);
    // A plain POSIX open of a pipe for writing waits until a reader comes. This one has to return
    // at once with ERROR_NOT_READY, or the test would hang here.
    EXPECT_EQ(openFile(path("pipe"), GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));

    // The reading end opens without waiting for a writer, which lets this single thread open both
    // ends, reader first.
    HANDLE reader = openFile(path("pipe"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(reader), static_cast<DWORD>(FILE_TYPE_PIPE));
    HANDLE writer = openFile(path("pipe"), GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(writer, "ab", 2, &count, nullptr));
    char buffer[4];
    // Returns the two bytes that are there and does not wait for four.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "ab");

    CloseHandle(reader);
    // Writing to a pipe whose last reader has gone raises SIGPIPE, which by default ends the
    // process. The layer has to turn this into a failed call with ERROR_NO_DATA.
    EXPECT_FALSE(WriteFile(writer, "c", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    CloseHandle(writer);
}

// CREATE_ALWAYS and OPEN_ALWAYS create exclusively first; what is already there, be it a
// pipe, a device or a link, is opened as before, never replaced, and a pipe still makes the
// writer wait once it is open.
TEST_F(PosixSemanticsTest, OpeningForWritingWhatIsAlreadyThereOpensItAsItIs)
{
    ASSERT_EQ(::mkfifo(native("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("file.txt", native("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("made-through-link.txt", native("dangling").c_str()), 0);
    for (const DWORD disposition : {static_cast<DWORD>(CREATE_ALWAYS), static_cast<DWORD>(OPEN_ALWAYS)}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(openFile(path("pipe"), GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY)) << "a pipe without a reader";
        struct stat status;
        // lstat looks at the name itself, so it would show a regular file put in the place of the
        // pipe.
        ASSERT_EQ(::lstat(native("pipe").c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));

        HANDLE device = openFile(L"/dev/null", GENERIC_WRITE, disposition);
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        // Success on something that was there already, so the code is the same as for an existing
        // file, although a device has no contents to empty.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(GetFileType(device), static_cast<DWORD>(FILE_TYPE_CHAR));
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(device, "x", 1, &written, nullptr));
        CloseHandle(device);
    }

    HANDLE throughLink = openFile(path("to-file"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(throughLink, INVALID_HANDLE_VALUE);
    // The link leads to an existing file, so this counts as opening what is there.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(throughLink);
    EXPECT_EQ(std::filesystem::file_size(native("file.txt")), 0u) << "the link's target is emptied";
    EXPECT_TRUE(std::filesystem::is_symlink(native("to-file")));

    HANDLE created = openFile(path("dangling"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    CloseHandle(created);
    // The new file appears under the name the link points to, while the link stays a link.
    EXPECT_TRUE(std::filesystem::is_regular_file(native("made-through-link.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(native("dangling")));
}

TEST_F(PosixSemanticsTest, APipeOpenedToBeReplacedMakesTheWriterWaitForTheReader)
{
    ASSERT_EQ(::mkfifo(native("pipe").c_str(), 0666), 0);
    // The reader has to be open first, otherwise the writer's open would fail with
    // ERROR_NOT_READY.
    HANDLE reader = openFile(path("pipe"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE writer = openFile(path("pipe"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // More than a pipe holds: a writer that did not wait would write a part and return.
    const std::string block(256 * 1024, 'p');
    DWORD written = 0;
    // Writing needs its own thread: the block is larger than the pipe, so the write can finish
    // only while the loop below is emptying it.
    std::thread writing([&] {
        WriteFile(writer, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
        // Closing the writer gives the reader its end of file. If it stayed open, the loop below
        // could not see a count of zero as the end and might wait for more.
        CloseHandle(writer);
    });
    std::size_t received = 0;
    char buffer[65536];
    DWORD count = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &count, nullptr) && count > 0)
        received += count;
    // The other thread fills in the written count, so it may be read only after the join.
    writing.join();
    CloseHandle(reader);
    // Both counts have to be the full 262144 bytes: one shows that the write did not return early,
    // the other that nothing was lost on the way.
    EXPECT_EQ(written, block.size());
    EXPECT_EQ(received, block.size());
}

TEST_F(PosixSemanticsTest, TextOfACodeFromAnErrnoIsTheSystemsTextForIt)
{
    EXPECT_EQ(openFile(path("missing.txt"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    const DWORD code = GetLastError();
    ASSERT_EQ(code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    LPSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
    // through the buffer argument, hence the cast of a pointer to a pointer. The caller owns the
    // text and releases it with LocalFree.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, 0,
        reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    ASSERT_NE(length, 0u);
    // The line end is part of the message, as in Windows texts, and the returned length counts it
    // but not the terminating zero.
    EXPECT_EQ(std::string(buffer, length), std::string(std::strerror(ENOENT)) + "\r\n");
    LocalFree(buffer);
}

TEST_F(PosixSemanticsTest, MessageIntoTheCallersBufferNeedsRoomForTheWholeText)
{
    char small[8];
    // Eight characters are too few for the text. The call must return 0 with
    // ERROR_INSUFFICIENT_BUFFER and not a shortened text that the caller could take for the whole.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_DISK_FULL, 0,
                             small, sizeof small, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
} // namespace OstrelTest
