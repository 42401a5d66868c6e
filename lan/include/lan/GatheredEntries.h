#ifndef OSTREL_LAN_GATHEREDENTRIES_H
#define OSTREL_LAN_GATHEREDENTRIES_H

#include <OstrelLAN/DirEntry.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KelmOstrel {

// What a listing learns of one entry, before it becomes the host's record.
struct GatheredEntry {
    std::string encodedName; // one encoded URI segment
    std::int64_t size = 0;
    std::int64_t modified = 0; // Windows file time
    std::int32_t kind = ENTRY_UNSPECIFIED;
    bool detailed = false;
};

// The entries of one listing on their way into the host's listing. The host's records are
// large and their number unknown until the folder has been read, and a vector of them that
// grows by doubling holds its old and its new block at once at every growth; so each entry
// is gathered as the few fields a listing fills, in blocks, and becomes a record only at the
// end, built in place in the host's listing reserved once to its exact size, each block
// freed as soon as it is emptied. Every record is thus written once, into memory it keeps.
// What the host's listing held before stays where it was.
class GatheredEntries {
public:
    explicit GatheredEntries(DirListing& entries) : entries(entries) {}
    GatheredEntries(const GatheredEntries&) = delete;
    GatheredEntries& operator=(const GatheredEntries&) = delete;

    // An empty entry after every other, to be filled in place.
    GatheredEntry& Append();
    // Makes every entry gathered a record of the host's listing, in order. Called on every
    // way out of the listing, a failure or an abort included, so that no entry appended is
    // lost; only when even the exact reservation cannot be had (out of memory) are the
    // gathered entries lost with the std::bad_alloc it throws.
    void HandOver();

private:
    DirListing& entries;
    std::vector<std::vector<GatheredEntry>> blocks;
    std::size_t gathered = 0;
};

} // namespace KelmOstrel

#endif
