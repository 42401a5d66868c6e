/*
 * Builds the known folder layout each test starts from and wraps the Win32 calls for opening and
 * searching, so that tests can compare plain values. SetUp fills the temporary folder by way of
 * TempFolder and setReadOnly, and path() then names its entries in the form the calls under test
 * take, using the separator and conversion that each platform supplies. Searches run through
 * searchAllOpenedBy, which gathers the entries and the closing error codes into one SearchResult.
 */
#include "Win32LayerFixture.h"

#include "support/ReadOnly.h"

#include <Kelm/Transcoder.h>

#include <fstream>

namespace OstrelTest {

std::uint64_t fileTimeValue(const FILETIME& time)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967296 + 5 = 4294967301.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void Win32LayerTest::SetUp()
{
    temp.writeFile("file.txt", "hello");
    temp.makeDirectory("dir");
    temp.makeDirectory("full");
    temp.writeFile("full/inner.txt", "inner");
    temp.writeFile("readonly.txt", "keep");
    // Made read-only after its content is written; the other order could make the write fail.
    setReadOnly(temp.path("readonly.txt"), true);
    temp.makeDirectory("rodir");
    setReadOnly(temp.path("rodir"), true);
}

std::wstring Win32LayerTest::path(const std::string& relativeUtf8) const
{
    std::wstring result = win32Path(temp.path());
    // An empty name gives the folder itself, without a trailing separator. Otherwise
    // "full/inner.txt" becomes the folder, a separator and full\inner.txt on Windows, and keeps
    // its slash on POSIX.
    if (!relativeUtf8.empty()) {
        std::wstring relative = Kelm::Transcoder::asUTF16(relativeUtf8);
        for (wchar_t& unit : relative)
            if (unit == L'/')
                unit = kWin32Separator;
        result += kWin32Separator;
        result += relative;
    }
    return result;
}

bool Win32LayerTest::readOnlyIsEnforced() const
{
    // OPEN_EXISTING does not truncate, so the file's content survives a successful opening. The
    // answer can be false for root on POSIX, whom permission bits do not stop.
    HANDLE file = openFile(path("readonly.txt"), GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(file);
    return false;
}

HANDLE openFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, flags,
                       nullptr);
}

const FoundEntry* SearchResult::find(const std::wstring& name) const
{
    // The pointer leads into entries, so it holds only while this result lives and its vector is
    // unchanged.
    for (const FoundEntry& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

SearchResult searchAll(const std::wstring& pattern)
{
    return searchAllOpenedBy([&](WIN32_FIND_DATAW& data) { return FindFirstFileW(pattern.c_str(), &data); });
}

SearchResult searchAllOpenedBy(const std::function<HANDLE(WIN32_FIND_DATAW&)>& openSearch)
{
    SearchResult result;
    WIN32_FIND_DATAW data;
    HANDLE search = openSearch(data);
    if (search == INVALID_HANDLE_VALUE) {
        result.endCode = GetLastError();
        return result;
    }
    result.opened = true;
    // Bounded, so that a search that never ends fails instead of hanging.
    for (int count = 0; count < 100000; ++count) {
        // Opening a search already yields its first entry, so an entry is stored before the next
        // one is asked for.
        result.entries.push_back(FoundEntry{data.cFileName, data});
        if (!FindNextFileW(search, &data)) {
            result.endCode = GetLastError();
            // endCode is saved first because this extra call may overwrite the last error.
            // NO_ERROR here means that the search gave another entry after its end.
            result.codeAfterEnd = FindNextFileW(search, &data) ? NO_ERROR : GetLastError();
            break;
        }
    }
    FindClose(search);
    return result;
}

} // namespace OstrelTest
