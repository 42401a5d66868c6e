#include "host/SortedListing.h"

#include "host/ErrorReport.h"

#include <Kelm/URI.h>

#include <algorithm>
#include <limits>

namespace OstrelClient {

namespace {

// Names of a folder are mostly short; a longer one grows the buffer as usual.
constexpr std::size_t kExpectedNameBytes = 16;

// How many bytes the two names share from their start.
std::size_t sharedLength(std::string_view first, std::string_view second)
{
    const std::size_t most = std::min(first.size(), second.size());
    std::size_t length = 0;
    while (length < most && first[length] == second[length])
        ++length;
    return length;
}

// The eight bytes of `name` from `from` as one number that orders as they do; a name that
// ends before gives zeros, which order before any byte, as its end does.
std::uint64_t bytesFrom(std::string_view name, std::size_t from)
{
    std::uint64_t bytes = 0;
    for (std::size_t at = from; at < from + 8; ++at)
        bytes = bytes << 8 | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    return bytes;
}

} // namespace

SortedListing::SortedListing(const KelmOstrel::DirListing& listing) : listing(listing)
{
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    if (listing.size() > most)
        throw clientError(KelmOstrel::OUT_OF_RESOURCES, "the listing has more entries than can be sorted");
    names.reserve(listing.size() * kExpectedNameBytes);
    ends.reserve(listing.size());
    for (const KelmOstrel::DirEntry& entry : listing) {
        // Most names hold no escape, and are their own decoded form.
        std::string name = entry.name.GetFilename(false);
        if (name.find('%') == std::string::npos)
            names += name;
        else
            names += Kelm::URI::Decode(name);
        if (names.size() > most)
            throw clientError(KelmOstrel::OUT_OF_RESOURCES, "the listing's names are too long to be sorted");
        ends.push_back(static_cast<std::uint32_t>(names.size()));
    }
    const auto count = static_cast<std::uint32_t>(listing.size());
    std::size_t shared = count == 0 ? 0 : nameOf(0).size();
    for (std::uint32_t index = 1; index < count && shared > 0; ++index)
        shared = std::min(shared, sharedLength(nameOf(0), nameOf(index)));
    order.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint64_t bytes = bytesFrom(nameOf(index), shared);
        order.push_back(Key{static_cast<std::uint32_t>(bytes >> 32), static_cast<std::uint32_t>(bytes), index});
    }
    std::sort(order.begin(), order.end(), [this](const Key& a, const Key& b) {
        if (a.high != b.high)
            return a.high < b.high;
        return a.low != b.low ? a.low < b.low : nameOf(a.index) < nameOf(b.index);
    });
}

std::string_view SortedListing::nameOf(std::uint32_t index) const
{
    const std::uint32_t start = index == 0 ? 0 : ends[index - 1];
    return std::string_view(names).substr(start, ends[index] - start);
}

} // namespace OstrelClient
