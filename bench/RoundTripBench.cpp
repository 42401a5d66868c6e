// One waiting request against what it is made of: the attribute query it performs and a
// bare hand-off to another thread and back, the floor for a design with a worker thread.
// And the copy of one small file, the step a copy of a tree repeats, against the same copy
// made with the system calls a copier needs.
#include "support/BenchChannel.h"
#include "support/Registration.h"
#include "support/WorkFiles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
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

constexpr std::uint64_t kSmallFileBytes = 100;
// Copies made before the timing stops to remove them, so that a folder never fills up.
constexpr int kCopiesPerBatch = 1000;

std::filesystem::path copyName(const std::filesystem::path& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "copy-%04d.txt", index);
    return folder / name;
}

// Each copy makes a new file, as a copy of a tree into a new folder does.
void copyToNewFiles(benchmark::State& state, const std::filesystem::path& folder,
                    const std::function<void(const std::filesystem::path&)>& copyTo)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int made = 0;
    for (auto _ : state) {
        if (made == kCopiesPerBatch) {
            state.PauseTiming();
            for (int index = 0; index < made; ++index)
                removeIfPresent(copyName(folder, index));
            made = 0;
            state.ResumeTiming();
        }
        copyTo(copyName(folder, made++));
    }
    std::filesystem::remove_all(folder);
}

void channelSmallFileCopy(benchmark::State& state, const std::filesystem::path& folder,
                          const std::filesystem::path& source)
{
    runGuarded(state, [&](benchmark::State& state) {
        BenchChannel channel(folder);
        const Kelm::URI sourceUri = fileUri(source);
        copyToNewFiles(state, folder / "copies", [&](const std::filesystem::path& destination) {
            channel->RemoteCopy(sourceUri, fileUri(destination));
        });
    });
}

// What a copier needs: open and check the source, create the destination, one read and one
// write, the read that finds the end, two closes.
void directSmallFileCopy(benchmark::State& state, const std::filesystem::path& folder,
                         const std::filesystem::path& source)
{
    runGuarded(state, [&](benchmark::State& state) {
        char buffer[4096];
        copyToNewFiles(state, folder / "direct-copies", [&](const std::filesystem::path& destination) {
            const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status;
            const int to = from < 0 || ::fstat(from, &status) != 0
                             ? -1
                             : ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            bool copied = to >= 0;
            ssize_t count;
            while (copied && (count = ::read(from, buffer, sizeof buffer)) > 0)
                copied = ::write(to, buffer, static_cast<std::size_t>(count)) == count;
            if (to >= 0)
                ::close(to);
            if (from >= 0)
                ::close(from);
            if (!copied)
                throw std::runtime_error("cannot copy " + source.string() + " to " + destination.string());
        });
    });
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

    const std::filesystem::path smallFile = folder / "small-file.txt";
    ensureFile(smallFile, kSmallFileBytes);
    benchmark::RegisterBenchmark(benchName(options, "RoundTrip/RemoteCopySmallFile").c_str(),
                                 [folder, smallFile](benchmark::State& state) {
                                     channelSmallFileCopy(state, folder, smallFile);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(benchName(options, "RoundTrip/DirectSmallFileCopy").c_str(),
                                 [folder, smallFile](benchmark::State& state) {
                                     directSmallFileCopy(state, folder, smallFile);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace OstrelBench
