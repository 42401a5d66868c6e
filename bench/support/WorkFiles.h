#ifndef OSTREL_BENCH_WORKFILES_H
#define OSTREL_BENCH_WORKFILES_H

#include <cstdint>
#include <filesystem>

namespace OstrelBench {

// Makes `path` a file of exactly `size` bytes of varied content; a file that already has
// that size is kept, so that repeated runs do not rewrite gigabytes.
void ensureFile(const std::filesystem::path& path, std::uint64_t size);

// Makes `folder` hold exactly `entries` small files and nothing else; kept when a previous
// run completed it (a marker beside the folder says so).
void ensureListingFolder(const std::filesystem::path& folder, std::uint32_t entries);

// Removes a file if present, so that every copy starts without a destination.
void removeIfPresent(const std::filesystem::path& path);

// Writes out what earlier copies left dirty on the file system that holds `folder`, so
// that no copy pays for the write-back of the one before it.
void flushFileSystemOf(const std::filesystem::path& folder);

} // namespace OstrelBench

#endif
