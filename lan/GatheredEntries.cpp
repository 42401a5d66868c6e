#include "lan/GatheredEntries.h"

#include <algorithm>
#include <utility>

namespace KelmOstrel {

namespace {

// Blocks start small, so that a short listing reserves little, and grow to a size whose
// overlap with the host's listing while it is moved in is a few megabytes at most.
constexpr std::size_t kFirstBlockEntries = 64;
constexpr std::size_t kLargestBlockEntries = 4096;

} // namespace

DirEntry& GatheredEntries::Append()
{
    // Room the host's listing already has costs nothing to fill.
    if (blocks.empty() && entries.size() < entries.capacity()) {
        entries.emplace_back();
        return entries.back();
    }
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        const std::size_t size =
            blocks.empty() ? kFirstBlockEntries : std::min(2 * blocks.back().capacity(), kLargestBlockEntries);
        DirListing block;
        block.reserve(size);
        blocks.push_back(std::move(block));
    }
    blocks.back().emplace_back();
    ++gathered;
    return blocks.back().back();
}

void GatheredEntries::HandOver()
{
    if (gathered == 0)
        return;
    entries.reserve(entries.size() + gathered);
    for (DirListing& block : blocks) {
        for (DirEntry& entry : block)
            entries.push_back(std::move(entry));
        DirListing().swap(block);
    }
    blocks.clear();
    gathered = 0;
}

} // namespace KelmOstrel
