#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/GatheredEntries.h"
#include "lan/LinkTarget.h"

#include <platform/FolderSearch.h>
#include <platform/Win32Api.h>

#include <Kelm/LocalPathPolicy.h>
#include <Kelm/Transcoder.h>

#include <cstdint>

namespace KelmOstrel {

namespace {

// Closes the search on every way out of the enumeration, an abort included.
class SearchHandle {
public:
    explicit SearchHandle(HANDLE handle) : handle(handle) {}
    ~SearchHandle() { FindClose(handle); }
    SearchHandle(const SearchHandle&) = delete;
    SearchHandle& operator=(const SearchHandle&) = delete;

private:
    HANDLE handle;
};

// The encoded name is already the one relative segment that the record's URI parses it to.
void fillEntry(GatheredEntry& entry, const WIN32_FIND_DATAW& data, const std::string& name, std::int32_t detail)
{
    entry.encodedName = Kelm::URI::EncodePathSegment(name);
    if (detail == 1) {
        const bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.detailed = true;
        entry.kind = isDirectory ? ENTRY_DIRECTORY : ENTRY_FILE;
        entry.size = isDirectory ? -1
                                 : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32)
                                                             | data.nFileSizeLow);
        entry.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32)
                                                   | data.ftLastWriteTime.dwLowDateTime);
    }
}

// An existing object that is no directory makes the failed search NOT_A_DIRECTORY. A link
// is judged by its target: one to a file is no directory, while in a dangling link what is
// missing is the target, and the search's own code (a missing path) says so.
ErrorCategory searchFailureCategory(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return kNoCategoryOverride;
    if (isLink(data) && !readLinkTarget(path, data))
        return kNoCategoryOverride;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kNoCategoryOverride : NOT_A_DIRECTORY;
}

} // namespace

void LANNetChannelProcessor::GetDirListing(const Kelm::URI& directory, DirListing& entries, std::int32_t detail,
                                           NetChannelListener*, bool)
{
    const ResolvedLocation resolved = resolveLocalPath(directory);

    const std::wstring pattern = Kelm::LocalPathPolicy::withTrailingSeparator(resolved.path) + L'*';

    WIN32_FIND_DATAW data;
    const HANDLE found =
        findFirstFile(pattern.c_str(), data, detail == 1 ? SearchNeeds::Details : SearchNeeds::NamesAndKinds);
    if (found == INVALID_HANDLE_VALUE) {
        const DWORD win32Code = GetLastError();
        raiseWin32Error(win32Code, resolved.uri, "", searchFailureCategory(resolved.path));
    }
    SearchHandle search(found);

    GatheredEntries gathered(entries);
    try {
        do {
            const std::string name = Kelm::Transcoder::asUTF8(data.cFileName);
            if (name == "." || name == "..")
                continue;
            fillEntry(gathered.Append(), data, name, detail);
            ReportProgress(0.0, -1.0);
        } while (FindNextFileW(found, &data));

        const DWORD win32Code = GetLastError();
        if (win32Code != NO_ERROR && win32Code != ERROR_NO_MORE_FILES)
            raiseWin32Error(win32Code, resolved.uri, "", kNoCategoryOverride);
    } catch (...) {
        // Entries appended before a failure or an abort stay the host's.
        gathered.HandOver();
        throw;
    }
    gathered.HandOver();
}

} // namespace KelmOstrel
