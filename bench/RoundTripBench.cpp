// One waiting request against what it is made of: the attribute query it performs and a
// bare hand-off to another thread and back, the floor for a design with a worker thread.
#include "support/BenchChannel.h"
#include "support/Registration.h"
#include "support/WorkFiles.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace OstrelBench {

namespace {

void channelFileNameExists(benchmark::State& state, const std::filesystem::path& folder,
                           const std::filesystem::path& target)
{
    runGuarded(state, [&](benchmark::State& state) {
        BenchChannel channel(folder);
        const Kelm::URI targetUri = fileUri(target);
        bool exists = false;
        for (auto _ : state) {
            channel->FileNameExists(targetUri, exists);
            benchmark::DoNotOptimize(exists);
        }
        if (!exists)
            throw std::runtime_error("FileNameExists said the target is missing");
    });
}

void directAttributeQuery(benchmark::State& state, const std::filesystem::path& target)
{
    struct stat attributes;
    for (auto _ : state) {
        const int result = ::stat(target.c_str(), &attributes);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(attributes);
    }
}

// The least a request can cost on this design: wake a waiting thread, let it answer, wake
// the caller, with one mutex and one condition variable.
void bareHandOff(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable condition;
    bool pending = false;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            condition.wait(lock, [&] { return pending || quit; });
            if (quit)
                return;
            pending = false;
            condition.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        pending = true;
        condition.notify_one();
        condition.wait(lock, [&] { return !pending; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    condition.notify_one();
    worker.join();
}

} // namespace

void registerBenchmarks(const BenchOptions& options)
{
    const std::filesystem::path folder = options.workDirectory / "roundtrip";
    const std::filesystem::path target = folder / "existing-file.txt";
    ensureFile(target, 100);

    benchmark::RegisterBenchmark(benchName(options, "RoundTrip/FileNameExists").c_str(),
                                 [folder, target](benchmark::State& state) {
                                     channelFileNameExists(state, folder, target);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(benchName(options, "RoundTrip/DirectStat").c_str(),
                                 [target](benchmark::State& state) { directAttributeQuery(state, target); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(benchName(options, "RoundTrip/BareHandOff").c_str(), bareHandOff)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace OstrelBench
