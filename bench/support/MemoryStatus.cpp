/*
 * Reads this process's memory figures from Linux's /proc/self/status and resets the recorded peak
 * through /proc/self/clear_refs.
 */
#include "support/MemoryStatus.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace OstrelBench {

MemoryStatus readMemoryStatus()
{
    std::ifstream status("/proc/self/status");
    if (!status)
        throw std::runtime_error("cannot read /proc/self/status");
    MemoryStatus figures;
    bool haveResident = false;
    bool havePeak = false;
    std::string key;
    // Each pass takes a line's first word as the key, and ignore drops the rest. A figure that
    // does not parse fails the stream, which ends the loop with its flag still false.
    while (status >> key) {
        std::uint64_t kibibytes = 0;
        if (key == "VmRSS:" && status >> kibibytes) {
            // The kernel's kB are units of 1024 bytes: 2048 becomes 2097152.
            figures.residentBytes = kibibytes * 1024;
            haveResident = true;
        } else if (key == "VmHWM:" && status >> kibibytes) {
            figures.peakResidentBytes = kibibytes * 1024;
            havePeak = true;
        }
        status.ignore(1 << 20, '\n');
    }
    if (!haveResident || !havePeak)
        throw std::runtime_error("no VmRSS or VmHWM in /proc/self/status");
    return figures;
}

bool resetPeakResident()
{
    // "5" resets the peak resident size only; the page tables are left alone.
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // The write is buffered, so a refusal by the kernel may show only when close flushes it; the
    // state is therefore tested afterwards.
    clearRefs.close();
    return static_cast<bool>(clearRefs);
}

} // namespace OstrelBench
