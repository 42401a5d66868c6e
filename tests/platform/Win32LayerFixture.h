#ifndef OSTREL_TESTS_WIN32LAYERFIXTURE_H
#define OSTREL_TESTS_WIN32LAYERFIXTURE_H

#include "support/RunningUnderWine.h"
#include "support/SparseFile.h"
#include "support/TempFolder.h"

#include <platform/Win32Api.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelTest {

// The Win32 form of a native path: the wide path on Windows, the UTF-16 form of the
// POSIX bytes on Linux.
std::wstring win32Path(const std::filesystem::path& path);

// The system's separator in Win32 paths.
extern const wchar_t kWin32Separator;
// Whether the calls under test are our POSIX layer rather than kernel32.
extern const bool kPosixLayer;

std::uint64_t fileTimeValue(const FILETIME& time);

// Helpers that reach the file system by the system's own means, not through the layer
// under test, so that a fault of the layer cannot hide behind its own set-up.
void setLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime);

// A folder on another file system than the temporary folder, or nothing.
std::optional<std::filesystem::path> folderOnAnotherFileSystem(const std::filesystem::path& beside);

// The character device that refuses every write as a full disk, or nothing.
std::optional<std::wstring> fullDevicePath();

// Leaves `folder` (below the test's temporary folder `temp`) readable but not searchable
// for an unprivileged user, who can then read its names but not reach its entries: why
// not, where no such folder can be made.
std::optional<std::string> makeListableButNotSearchable(const std::filesystem::path& temp,
                                                        const std::filesystem::path& folder);

// A folder with a fixed layout: "file.txt" ("hello"), an empty "dir", "full" holding
// "inner.txt", and a read-only "readonly.txt".
class Win32LayerTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::wstring path(const std::string& relativeUtf8) const;
    // Whether opening the read-only file of the layout for writing is refused.
    bool readOnlyIsEnforced() const;
    std::filesystem::path native(const std::string& relativeUtf8) const { return temp.path(relativeUtf8); }

    TempFolder temp;
};

// Opens with the usual sharing and no flags; INVALID_HANDLE_VALUE on failure.
HANDLE openFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0);

// Everything a search yields, in order, with the code it ended with.
struct FoundEntry {
    std::wstring name;
    WIN32_FIND_DATAW data;
};
struct SearchResult {
    bool opened = false;
    DWORD endCode = 0;
    // What one more FindNextFileW after the end gave.
    DWORD codeAfterEnd = 0;
    std::vector<FoundEntry> entries;
    const FoundEntry* find(const std::wstring& name) const;
};
SearchResult searchAll(const std::wstring& pattern);
// The same, for a search that `openSearch` opens (FindFirstFileExW, say).
SearchResult searchAllOpenedBy(const std::function<HANDLE(WIN32_FIND_DATAW&)>& openSearch);

} // namespace OstrelTest

#endif
