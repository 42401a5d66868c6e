#ifndef OSTREL_BENCH_MEMORYSTATUS_H
#define OSTREL_BENCH_MEMORYSTATUS_H

#include <cstdint>

namespace OstrelBench {

// The process's resident memory, now and at its peak, in bytes (Linux /proc/self/status).
struct MemoryStatus {
    std::uint64_t residentBytes = 0;
    std::uint64_t peakResidentBytes = 0;
};

// Throws std::runtime_error when the figures cannot be read.
MemoryStatus readMemoryStatus();

// Lowers the recorded peak to the present resident size, so that the next peak belongs to
// what runs after; false where the system does not allow it.
bool resetPeakResident();

} // namespace OstrelBench

#endif
