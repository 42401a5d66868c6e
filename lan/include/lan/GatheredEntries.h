#ifndef OSTREL_LAN_GATHEREDENTRIES_H
#define OSTREL_LAN_GATHEREDENTRIES_H

#include <OstrelLAN/DirEntry.h>

#include <cstddef>
#include <vector>

namespace KelmOstrel {

// The entries of one listing on their way into the host's listing. A vector that grows by
// doubling holds its old and its new block at once at every growth, up to twice what it
// ends with; so entries the host's listing has no room for are gathered in blocks and moved
// in at the end, with the listing reserved once to its exact size and each block freed as
// soon as it is emptied. What the host's listing held before stays where it was.
class GatheredEntries {
public:
    explicit GatheredEntries(DirListing& entries) : entries(entries) {}
    GatheredEntries(const GatheredEntries&) = delete;
    GatheredEntries& operator=(const GatheredEntries&) = delete;

    // A default entry after every other, to be filled in place.
    DirEntry& Append();
    // Moves every entry gathered into the host's listing, in order. Called on every way out
    // of the listing, a failure or an abort included, so that no entry appended is lost;
    // only when even the exact reservation cannot be had (out of memory) are the gathered
    // entries lost with the std::bad_alloc it throws.
    void HandOver();

private:
    DirListing& entries;
    std::vector<DirListing> blocks;
    std::size_t gathered = 0;
};

} // namespace KelmOstrel

#endif
