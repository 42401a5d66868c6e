// Peak resident memory that one transfer or one listing adds to an idle, connected channel.
// scripts/bench runs each benchmark in a process of its own, so that no earlier workload's
// memory hides or inflates the figure.
#include "support/BenchChannel.h"
#include "support/MemoryStatus.h"
#include "support/NullStream.h"
#include "support/Registration.h"
#include "support/WorkFiles.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace OstrelBench {

namespace {

// Runs `work` once and records how far the process's peak rose above what it held before,
// with the channel connected and the host's streams already open.
void measurePeakGrowth(benchmark::State& state, const std::filesystem::path& folder,
                       const std::function<void(BenchChannel&)>& work, double perItems = 0.0)
{
    // Connecting before the first reading puts the channel's own idle memory into the baseline
    // instead of the growth.
    BenchChannel channel(folder);
    for (auto _ : state) {
        state.PauseTiming();
        // The reset has to come before the reading. If it succeeds, growth is counted from the
        // current resident size; if not, the old peak still stands and only memory above it can be
        // seen. With 40 MB resident, an old peak of 60 MB and a new peak of 70 MB, the growth is
        // 30 MB after a reset and 10 MB without one.
        const bool reset = resetPeakResident();
        const MemoryStatus before = readMemoryStatus();
        const std::uint64_t baseline = reset ? before.residentBytes : before.peakResidentBytes;
        state.ResumeTiming();
        work(channel);
        state.PauseTiming();
        const MemoryStatus after = readMemoryStatus();
        // The sizes are compared first because an unsigned subtraction would wrap to a huge number
        // if the peak stayed below the baseline.
        const double growth = after.peakResidentBytes > baseline
                                ? static_cast<double>(after.peakResidentBytes - baseline)
                                : 0.0;
        state.counters["peak_growth_bytes"] = growth;
        state.counters["idle_resident_bytes"] = static_cast<double>(before.residentBytes);
        // Tells a reader of the report which of the two baselines the growth was taken from.
        state.counters["peak_reset"] = reset ? 1.0 : 0.0;
        // The default of 0 leaves this counter out and avoids dividing by zero. A growth of
        // 50,000,000 bytes over 100,000 entries is reported as 500.
        if (perItems > 0.0)
            state.counters["bytes_per_entry"] = growth / perItems;
        // Each pass hands the timer back running, because the pause at the top of the next pass
        // and the library's own stop at the end of the loop both expect that.
        state.ResumeTiming();
    }
}

void registerMemory(const BenchOptions& options, const std::string& name, std::function<void(benchmark::State&)> body)
{
    benchmark::RegisterBenchmark(benchName(options, "Memory/" + name).c_str(),
                                 [body](benchmark::State& state) { runGuarded(state, body); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

void registerBenchmarks(const BenchOptions& options)
{
    const std::filesystem::path transferFolder = options.workDirectory / "transfer";
    const std::filesystem::path source = transferFolder / "source.bin";
    const std::filesystem::path destination = transferFolder / "destination.bin";
    ensureFile(source, options.transferBytes);
    const std::uint32_t entries = options.listingEntries;
    const std::filesystem::path listingFolder = options.workDirectory / ("listing-" + std::to_string(entries));
    ensureListingFolder(listingFolder, entries);

    // The paths are captured by value since the body runs after registration has returned. The
    // inner lambda may capture by reference, as measurePeakGrowth calls it before the body ends.
    registerMemory(options, "RemoteCopy", [=](benchmark::State& state) {
        removeIfPresent(destination);
        const Kelm::URI from = fileUri(source);
        const Kelm::URI to = fileUri(destination);
        measurePeakGrowth(state, transferFolder, [&](BenchChannel& channel) { channel->RemoteCopy(from, to); });
    });
    registerMemory(options, "GetDataToFile", [=](benchmark::State& state) {
        removeIfPresent(destination);
        const Kelm::URI from = fileUri(source);
        // The stream is opened before measuring, so what opening it allocates belongs to the
        // baseline.
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        measurePeakGrowth(state, transferFolder, [&](BenchChannel& channel) { channel->GetData(from, out); });
        // Closing writes out what is still buffered and can itself fail, so the stream is tested
        // only afterwards.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + destination.string());
    });
    registerMemory(options, "GetDataToNull", [=](benchmark::State& state) {
        const Kelm::URI from = fileUri(source);
        NullStream out;
        measurePeakGrowth(state, transferFolder, [&](BenchChannel& channel) { channel->GetData(from, out); });
    });
    registerMemory(options, "PutDataFromFile", [=](benchmark::State& state) {
        removeIfPresent(destination);
        const Kelm::URI to = fileUri(destination);
        std::ifstream in(source, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + source.string());
        measurePeakGrowth(state, transferFolder, [&](BenchChannel& channel) { channel->PutData(in, to, false); });
    });
    for (const std::int32_t detail : {1, 0}) {
        registerMemory(options, "GetDirListing/detail:" + std::to_string(detail), [=](benchmark::State& state) {
            const Kelm::URI folderUri = fileUri(listingFolder);
            // The listing stays alive until the peak is read: what the host holds is the cost.
            KelmOstrel::DirListing listing;
            measurePeakGrowth(
                state, listingFolder,
                [&](BenchChannel& channel) { channel->GetDirListing(folderUri, listing, detail); },
                static_cast<double>(entries));
            // bytes_per_entry was divided by the expected count, so a listing of another size
            // would make that figure wrong.
            if (listing.size() != entries)
                throw std::runtime_error("listed " + std::to_string(listing.size()) + " entries");
        });
    }
}

} // namespace OstrelBench
