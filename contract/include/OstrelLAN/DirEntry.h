#ifndef OSTRELLAN_DIRENTRY_H
#define OSTRELLAN_DIRENTRY_H

#include <Kelm/TimeStamp.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KelmOstrel {

enum EntryKind : std::int32_t {
    ENTRY_UNSPECIFIED = 0,
    ENTRY_FILE = 1,
    ENTRY_DIRECTORY = 2
};

/// Texts carried for the host and other channel kinds; the LAN channel leaves them empty.
struct DirEntryExtraTexts {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
    std::string text5;
    std::string text6;
};

/// One object of a listing (NetChannel::GetDirListing). The fields and their order are
/// shared with hosts. With detail 1 the listing fills name, kind, size and modified; with
/// any other detail only name, the rest keeping the values below.
struct DirEntry {
    Kelm::URI name;               ///< the object's name alone, as a relative URI (one encoded segment)
    Kelm::TimeStamp modified;     ///< last-write time, Windows file time (100 ns since 1601 UTC)
    std::int64_t size = 0;        ///< bytes; -1 for a directory
    std::int32_t kind = ENTRY_UNSPECIFIED; ///< an EntryKind: ENTRY_FILE for anything not a directory
    std::int32_t extraValue1 = 0;
    std::int32_t extraValue2 = 0;
    DirEntryExtraTexts extraTexts;
    bool extraFlag = false;
};

/// What GetDirListing appends to.
typedef std::vector<DirEntry> DirListing;

} // namespace KelmOstrel

#endif
