// N channels, each driven by a host thread of its own, copying N different files at once;
// N parallel dd runs of the same copies show what the machine itself allows.
#include "support/BenchChannel.h"
#include "support/ExternalCommand.h"
#include "support/Registration.h"
#include "support/WorkFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OstrelBench {

namespace {

struct CopyPair {
    std::filesystem::path source;
    std::filesystem::path destination;
};

// Names depend only on the index, so a shorter list is the start of a longer one: a count of 2
// gives copy-0 and copy-1, the first two pairs of a count of 8. Sources made for the largest count
// therefore serve the smaller ones.
std::vector<CopyPair> copyPairs(const std::filesystem::path& folder, unsigned count)
{
    std::vector<CopyPair> pairs;
    for (unsigned index = 0; index < count; ++index) {
        const std::string stem = "copy-" + std::to_string(index);
        pairs.push_back(CopyPair{folder / (stem + ".source"), folder / (stem + ".destination")});
    }
    return pairs;
}

// Every run starts without destinations and with nothing left to write back.
void removeDestinations(const std::vector<CopyPair>& pairs)
{
    for (const CopyPair& pair : pairs)
        removeIfPresent(pair.destination);
    // All pairs come from one folder, so one flush through the first pair covers them. The test is
    // needed because front() on an empty vector is undefined.
    if (!pairs.empty())
        flushFileSystemOf(pairs.front().destination.parent_path());
}

void parallelChannels(benchmark::State& state, const std::filesystem::path& folder,
                      const std::vector<CopyPair>& pairs, std::uint64_t bytes)
{
    // BenchChannel can be neither copied nor moved, so the vector holds pointers to the channels.
    std::vector<std::unique_ptr<BenchChannel>> channels;
    for (std::size_t index = 0; index < pairs.size(); ++index)
        channels.push_back(std::make_unique<BenchChannel>(folder));
    for (auto _ : state) {
        removeDestinations(pairs);
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        // Each thread has a slot of its own in a vector sized beforehand, so failures are stored
        // without a lock.
        std::vector<std::exception_ptr> failures(pairs.size());
        std::vector<std::thread> hosts;
        for (std::size_t index = 0; index < pairs.size(); ++index) {
            // `index` is copied because the loop goes on changing it. The rest is captured by
            // reference, which holds because the threads are joined before those objects go out of
            // scope.
            hosts.emplace_back([&, index] {
                try {
                    const Kelm::URI from = fileUri(pairs[index].source);
                    const Kelm::URI to = fileUri(pairs[index].destination);
                    // The URIs are built before waiting, so that the threads have only the copy
                    // left to do once the gate opens.
                    opened.wait();
                    (*channels[index])->RemoteCopy(from, to);
                } catch (...) {
                    // An exception that left the thread's function would end the whole process, so
                    // it is carried to the main thread.
                    failures[index] = std::current_exception();
                }
            });
        }
        // The clock starts before the gate opens, so no copy can begin untimed. A thread that
        // arrives late finds the gate open and passes straight through.
        const auto start = std::chrono::steady_clock::now();
        gate.set_value();
        for (std::thread& host : hosts)
            host.join();
        // Taken after the last join, so the slowest channel sets the result: copies of 1.0 s and
        // 1.4 s give about 1.4 s.
        const auto end = std::chrono::steady_clock::now();
        // The benchmark is registered with manual time, so only this span counts; removing
        // destinations, flushing and creating threads before the start stay out.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Rethrown only once every thread is joined, since destroying a joinable thread would end
        // the process. The lowest index with a failure is the one reported.
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    }
    // The rate is for all channels together: 4 pairs of 1,000,000 bytes count as 4,000,000 bytes
    // per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size() * bytes));
}

void parallelDd(benchmark::State& state, const std::vector<CopyPair>& pairs, std::uint64_t bytes)
{
    for (auto _ : state) {
        removeDestinations(pairs);
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> processes;
        for (const CopyPair& pair : pairs)
            processes.push_back(startCommand(
                {"dd", "if=" + pair.source.string(), "of=" + pair.destination.string(), "bs=4096", "status=none"}));
        // The processes run side by side, so waiting in starting order still ends when the last
        // one has finished. Unlike the channel run, the time includes starting them.
        for (const pid_t process : processes)
            waitForCommand(process, "dd");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size() * bytes));
}

} // namespace

void registerBenchmarks(const BenchOptions& options)
{
    const std::filesystem::path folder = options.workDirectory / "scale";
    // With no channel counts this stays 0, and neither files nor benchmarks are made.
    unsigned most = 0;
    for (const unsigned count : options.channelCounts)
        most = std::max(most, count);
    for (const CopyPair& pair : copyPairs(folder, most))
        ensureFile(pair.source, options.scaleBytes);

    const std::uint64_t bytes = options.scaleBytes;
    for (const unsigned count : options.channelCounts) {
        const std::vector<CopyPair> pairs = copyPairs(folder, count);
        const std::string suffix = "/channels:" + std::to_string(count);
        benchmark::RegisterBenchmark(benchName(options, "Scale/RemoteCopy" + suffix).c_str(),
                                     [folder, pairs, bytes](benchmark::State& state) {
                                         runGuarded(state, [&](benchmark::State& state) {
                                             parallelChannels(state, folder, pairs, bytes);
                                         });
                                     })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(benchName(options, "Scale/DdCopy" + suffix).c_str(),
                                     [pairs, bytes](benchmark::State& state) {
                                         runGuarded(state, [&](benchmark::State& state) {
                                             parallelDd(state, pairs, bytes);
                                         });
                                     })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace OstrelBench
