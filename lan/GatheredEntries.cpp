#include "lan/GatheredEntries.h"

#include <algorithm>
#include <utility>

namespace KelmOstrel {

namespace {

// Blocks start small, so that a short listing reserves little, and grow to a size that
// stays a small part of the records they become.
constexpr std::size_t kFirstBlockEntries = 64;
constexpr std::size_t kLargestBlockEntries = 4096;

} // namespace

GatheredEntry& GatheredEntries::Append()
{
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        const std::size_t size =
            blocks.empty() ? kFirstBlockEntries : std::min(2 * blocks.back().capacity(), kLargestBlockEntries);
        std::vector<GatheredEntry> block;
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
    for (std::vector<GatheredEntry>& block : blocks) {
        for (GatheredEntry& entry : block) {
            entries.emplace_back();
            DirEntry& record = entries.back();
            record.name = Kelm::URI(entry.encodedName);
            if (entry.detailed) {
                record.kind = entry.kind;
                record.size = entry.size;
                record.modified = Kelm::TimeStamp(entry.modified);
            }
        }
        std::vector<GatheredEntry>().swap(block);
    }
    blocks.clear();
    gathered = 0;
}

} // namespace KelmOstrel
