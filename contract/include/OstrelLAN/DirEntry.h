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

// Texts carried for the host and other channel kinds; the LAN channel leaves them empty.
struct DirEntryExtraTexts {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
    std::string text5;
    std::string text6;
};

// One object of a listing. The fields and their order are shared with hosts.
struct DirEntry {
    Kelm::URI name;               // the object's name alone, as a relative URI
    Kelm::TimeStamp modified;     // last-write time, Windows file time
    std::int64_t size = 0;        // bytes; -1 for a directory
    std::int32_t kind = ENTRY_UNSPECIFIED;
    std::int32_t extraValue1 = 0;
    std::int32_t extraValue2 = 0;
    DirEntryExtraTexts extraTexts;
    bool extraFlag = false;
};

typedef std::vector<DirEntry> DirListing;

} // namespace KelmOstrel

#endif
