#ifndef OSTREL_HOST_SORTEDLISTING_H
#define OSTREL_HOST_SORTEDLISTING_H

#include <OstrelLAN/DirEntry.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelClient {

// The entries of a listing in the order of their decoded names, byte by byte, as `ls` shows
// them. The channel's records stay where they are: beside them this keeps only the decoded
// names, one after another in one buffer, and a few bytes an entry to find and order them,
// where a sorted copy of every record would take as much again as the listing.
class SortedListing {
public:
    // `listing` must outlive this object and stay unchanged.
    explicit SortedListing(const KelmOstrel::DirListing& listing);

    std::size_t size() const { return order.size(); }
    // The entry shown at `position`, and its decoded name.
    const KelmOstrel::DirEntry& entry(std::size_t position) const { return listing[order[position].index]; }
    std::string_view name(std::size_t position) const { return nameOf(order[position].index); }

private:
    // An entry as it is sorted: by eight bytes of its name after the part that all names
    // share, which settle most comparisons without reading the names themselves. Twelve
    // bytes, where a 64-bit number would pad it to sixteen.
    struct Key {
        std::uint32_t high;
        std::uint32_t low;
        std::uint32_t index;
    };

    std::string_view nameOf(std::uint32_t index) const;

    const KelmOstrel::DirListing& listing;
    std::string names;
    // Where the name of each record ends in `names`.
    std::vector<std::uint32_t> ends;
    std::vector<Key> order;
};

} // namespace OstrelClient

#endif
