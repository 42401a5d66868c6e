// FindFirstFileW, FindFirstFileExW, FindNextFileW and FindClose.
//
// The pattern is a directory, '/', and a last component that may hold '*' (any run of
// units) and '?' (one unit); matching is case-sensitive, as POSIX names are. A wildcard
// search yields "." and ".." first, as Windows does below a root; a last component without
// wildcards finds that one entry. A link is reported as itself, as Windows reports a
// symbolic link (see LinkHandling::Itself), with IO_REPARSE_TAG_SYMLINK as its reparse
// tag; dangling and looping links are listed like any entry. An entry that
// vanishes before its status is read is skipped. Windows reads names, sizes and times from
// the directory itself; here each entry's status is read on its own, so an entry whose
// status cannot be read for another reason (no search permission, a server that stalled or
// died) ends the search with that code: an entry is handed out with the system's values or
// not at all, and on a failing share the search ends at the first entry the mount cannot
// answer for instead of waiting out the mount's timeout once per entry. A name of MAX_PATH
// units or more cannot be handed out: that entry fails with ERROR_FILENAME_EXCED_RANGE and
// the search goes on after it (POSIX names have at most 255 bytes, so this takes a file
// system that allows more).
//
// The layer's own level FindExInfoNamesOnly hands out only what the directory itself gives:
// the name, and from the entry's type the directory and reparse-point bits (plus the hidden
// bit of a dot-file), no sizes, times or read-only bit, and so no status call per entry. Two
// kinds of entry still cost one: a link, whose target is read to tell a link to a directory
// as Windows does (a link whose target cannot be read counts as a link to a file, as a
// dangling one does); and an entry of a file system that gives no type, whose status is read
// as at the full level, with the same failures.
#include "ErrorTranslation.h"
#include "FileStatus.h"
#include "Handles.h"
#include "LastError.h"
#include "PathConversion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace KelmOstrel {
namespace Posix {

namespace {

struct Search : HandleObject {
    Search() : HandleObject(HandleKind::Search) {}
    DIR* directory = nullptr;
    std::wstring namePattern;
    int dotEntriesLeft = 0;
    // FindExInfoNamesOnly: what the directory gives, no status call per entry.
    bool namesOnly = false;
    bool finished = false;
    // What every call gives once the search has finished: its end, or the failure that ended it.
    DWORD finishedWith = ERROR_NO_MORE_FILES;
};

Search* searchOf(HANDLE handle)
{
    HandleObject* object = handleObjectOf(handle);
    if (!object || object->kind != HandleKind::Search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<Search*>(object);
}

void closeSearch(Search* search)
{
    if (search->directory)
        ::closedir(search->directory);
    search->kind = HandleKind::Closed;
    delete search;
}

bool hasWildcards(const std::wstring& name)
{
    return name.find_first_of(L"*?") != std::wstring::npos;
}

// '*' and '?' as Windows reads them in a last component; "*.*" matches every name.
bool matchesPattern(const std::wstring& pattern, const std::wstring& name)
{
    if (pattern == L"*.*")
        return true;
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::wstring::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::wstring::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// False with ERROR_FILENAME_EXCED_RANGE when the name does not fit.
bool fillFindData(const std::wstring& name, const FileStatus& status, WIN32_FIND_DATAW& data)
{
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = status.attributes;
    data.ftCreationTime = status.creationTime;
    data.ftLastAccessTime = status.lastAccessTime;
    data.ftLastWriteTime = status.lastWriteTime;
    splitSize(status.size, data.nFileSizeHigh, data.nFileSizeLow);
    if (status.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    for (std::size_t i = 0; i < name.size(); ++i)
        data.cFileName[i] = name[i];
    return true;
}

enum class NextEntry { Found, End, Failed };

// 0, or the errno of reading the status of the entry `name` of the searched directory.
// "." is the directory itself, read through the open directory: no search permission needed.
int readEntryStatus(int directoryFd, const char* name, FileStatus& status)
{
    const bool hiddenName = isHiddenName(name);
    if (std::strcmp(name, ".") == 0)
        return readOpenFileStatus(directoryFd, hiddenName, status);
    return readPathStatus(directoryFd, name, LinkHandling::Itself, hiddenName, status);
}

enum class EntryOutcome { Found, Vanished, Failed };

// A status that cannot be read fails the entry and ends the search with its code; a name
// too long fails the entry alone.
EntryOutcome entryFromStatus(Search& search, int directoryFd, const char* name, const std::wstring& win32Name,
                             WIN32_FIND_DATAW& data)
{
    FileStatus status;
    if (const int statusError = readEntryStatus(directoryFd, name, status)) {
        if (statusError == ENOENT)
            return EntryOutcome::Vanished;
        failFromErrno(statusError);
        search.finished = true;
        search.finishedWith = GetLastError();
        return EntryOutcome::Failed;
    }
    return fillFindData(win32Name, status, data) ? EntryOutcome::Found : EntryOutcome::Failed;
}

// The attributes that a directory's own record of an entry tells; a link costs a look at
// its target.
DWORD kindAttributes(int directoryFd, const char* name, unsigned char type)
{
    const DWORD hidden = isHiddenName(name) ? FILE_ATTRIBUTE_HIDDEN : 0;
    if (type == DT_DIR)
        return FILE_ATTRIBUTE_DIRECTORY | hidden;
    if (type == DT_LNK)
        return FILE_ATTRIBUTE_REPARSE_POINT | hidden
            | (linkLeadsToDirectory(directoryFd, name) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    return FILE_ATTRIBUTE_ARCHIVE | hidden;
}

// At FindExInfoNamesOnly: the entry from the directory's record, or from its status where
// the file system gives no type.
EntryOutcome entryFromType(Search& search, int directoryFd, const char* name, unsigned char type,
                           const std::wstring& win32Name, WIN32_FIND_DATAW& data)
{
    if (type == DT_UNKNOWN)
        return entryFromStatus(search, directoryFd, name, win32Name, data);
    FileStatus status;
    status.attributes = kindAttributes(directoryFd, name, type);
    return fillFindData(win32Name, status, data) ? EntryOutcome::Found : EntryOutcome::Failed;
}

NextEntry nextEntry(Search& search, WIN32_FIND_DATAW& data)
{
    const int directoryFd = ::dirfd(search.directory);
    while (search.dotEntriesLeft > 0) {
        const bool isSelf = search.dotEntriesLeft == 2;
        --search.dotEntriesLeft;
        const char* dotName = isSelf ? "." : "..";
        const std::wstring name = isSelf ? L"." : L"..";
        if (!matchesPattern(search.namePattern, name))
            continue;
        const EntryOutcome outcome = search.namesOnly
                                       ? entryFromType(search, directoryFd, dotName, DT_DIR, name, data)
                                       : entryFromStatus(search, directoryFd, dotName, name, data);
        if (outcome != EntryOutcome::Vanished)
            return outcome == EntryOutcome::Found ? NextEntry::Found : NextEntry::Failed;
    }
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(search.directory);
        if (!entry) {
            if (errno != 0) {
                failFromErrno(errno);
                return NextEntry::Failed;
            }
            return NextEntry::End;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::wstring name = win32Name(entry->d_name);
        if (!matchesPattern(search.namePattern, name))
            continue;
        const EntryOutcome outcome = search.namesOnly
                                       ? entryFromType(search, directoryFd, entry->d_name, entry->d_type, name, data)
                                       : entryFromStatus(search, directoryFd, entry->d_name, name, data);
        if (outcome != EntryOutcome::Vanished)
            return outcome == EntryOutcome::Found ? NextEntry::Found : NextEntry::Failed;
    }
}

bool isRootDirectory(const std::string& directory)
{
    return directory.find_first_not_of('/') == std::string::npos;
}

// Windows: a missing directory is a missing path; a file in its place is no name of a directory.
void failToReachDirectory(int errorNumber, const std::string& directory)
{
    struct stat status;
    if (errorNumber == ENOTDIR && ::stat(directory.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        setLastErrorFromErrno(ERROR_INVALID_NAME, errorNumber);
    else if (errorNumber == ENOENT || errorNumber == ENOTDIR)
        setLastErrorFromErrno(ERROR_PATH_NOT_FOUND, errorNumber);
    else
        failFromErrno(errorNumber);
}

HANDLE findOneEntry(const NativePath& path, const std::string& directory, const std::string& name,
                    LPWIN32_FIND_DATAW data)
{
    FileStatus status;
    if (const int statusError = path.failedCallErrno(readPathStatus(
            path.directoryFd(), path.relativePath(), LinkHandling::Itself, isHiddenName(name.c_str()), status))) {
        if (statusError == ENOENT && path.parentIsDirectory())
            failFromErrno(statusError);
        else
            failToReachDirectory(statusError, directory);
        return INVALID_HANDLE_VALUE;
    }
    if (!fillFindData(win32Name(name.c_str()), status, *data))
        return INVALID_HANDLE_VALUE;
    Search* search = new (std::nothrow) Search();
    if (!search) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    search->finished = true;
    return handleOf(search);
}

HANDLE openSearch(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData, bool namesOnly)
{
    const NativePath path(lpFileName);
    if (!path.isValid()) {
        SetLastError(path.failure());
        return INVALID_HANDLE_VALUE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string pattern(path.c_str(), path.size());
    const std::size_t separator = pattern.rfind('/');
    const std::string name = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    const std::string directory =
        separator == std::string::npos ? std::string(".") : separator == 0 ? std::string("/") : pattern.substr(0, separator);
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring namePattern = win32Name(name.c_str());
    if (!hasWildcards(namePattern))
        return findOneEntry(path, directory, name, lpFindFileData);

    DIR* opened = ::opendir(directory.c_str());
    if (!opened) {
        failToReachDirectory(errno, directory);
        return INVALID_HANDLE_VALUE;
    }
    Search* search = new (std::nothrow) Search();
    if (!search) {
        ::closedir(opened);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    search->directory = opened;
    search->namePattern = std::move(namePattern);
    search->dotEntriesLeft = isRootDirectory(directory) ? 0 : 2;
    search->namesOnly = namesOnly;
    switch (nextEntry(*search, *lpFindFileData)) {
    case NextEntry::Found:
        return handleOf(search);
    case NextEntry::End:
        closeSearch(search);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    case NextEntry::Failed:
        break;
    }
    const DWORD failure = GetLastError();
    closeSearch(search);
    SetLastError(failure);
    return INVALID_HANDLE_VALUE;
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    return openSearch(lpFileName, lpFindFileData, false);
}

// Name matching only, as Windows's advisory directory filter may be ignored; the flags ask
// for nothing this layer does differently (it is always case-sensitive).
HANDLE WINAPI FindFirstFileExW(LPCWSTR lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, LPVOID lpFindFileData,
                               FINDEX_SEARCH_OPS fSearchOp, LPVOID lpSearchFilter, DWORD dwAdditionalFlags)
{
    const bool knownLevel = fInfoLevelId == FindExInfoStandard || fInfoLevelId == FindExInfoBasic
        || fInfoLevelId == FindExInfoNamesOnly;
    const bool knownSearch = fSearchOp == FindExSearchNameMatch || fSearchOp == FindExSearchLimitToDirectories;
    constexpr DWORD kKnownFlags =
        FIND_FIRST_EX_CASE_SENSITIVE | FIND_FIRST_EX_LARGE_FETCH | FIND_FIRST_EX_ON_DISK_ENTRIES_ONLY;
    if (!knownLevel || !knownSearch || lpSearchFilter || (dwAdditionalFlags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return openSearch(lpFileName, static_cast<LPWIN32_FIND_DATAW>(lpFindFileData),
                      fInfoLevelId == FindExInfoNamesOnly);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    Search* search = searchOf(hFindFile);
    if (!search)
        return FALSE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!search->finished) {
        switch (nextEntry(*search, *lpFindFileData)) {
        case NextEntry::Found:
            return TRUE;
        case NextEntry::Failed:
            return FALSE;
        case NextEntry::End:
            search->finished = true;
            break;
        }
    }
    SetLastError(search->finishedWith);
    return FALSE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    Search* search = searchOf(hFindFile);
    if (!search)
        return FALSE;
    closeSearch(search);
    return TRUE;
}
