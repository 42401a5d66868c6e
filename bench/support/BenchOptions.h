#ifndef OSTREL_BENCH_BENCHOPTIONS_H
#define OSTREL_BENCH_BENCHOPTIONS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace OstrelBench {

// What scripts/bench tells a program besides Google Benchmark's own flags: where its files
// live and how big the workloads are. Every program takes all of them and uses its own.
struct BenchOptions {
    std::filesystem::path workDirectory;  // --work-dir: created if missing, files are kept for reuse
    std::string label = "local";         // --label: the file system's name, prefixed to every benchmark
    std::uint64_t transferBytes = 1ull << 30;   // --transfer-bytes
    std::uint64_t scaleBytes = 256ull << 20;    // --scale-bytes: per channel
    std::uint32_t listingEntries = 100000;      // --listing-entries
    std::vector<unsigned> channelCounts{1, 2, 4, 8}; // --channels=1,2,4,8
};

// Parses what Google Benchmark left of the command line; throws std::invalid_argument
// with the offending argument for anything else.
BenchOptions parseBenchOptions(int argc, char** argv);

} // namespace OstrelBench

#endif
