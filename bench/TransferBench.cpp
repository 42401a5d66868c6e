// Whole-file transfers through the channel against the same copy done by dd with the
// protocol's block size (the floor for 4096-byte blocks) and by cp and cat (what a user
// would run instead), plus the cost of progress notifications to a listener.
#include "support/BenchChannel.h"
#include "support/CountingListener.h"
#include "support/ExternalCommand.h"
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

struct TransferFiles {
    std::filesystem::path folder;
    std::filesystem::path source;
    std::filesystem::path destination;
    std::uint64_t bytes;
};

// Every copy starts without a destination and with nothing left to write back; neither
// is part of the copy.
void runCopies(benchmark::State& state, const TransferFiles& files, const std::function<void()>& copyOnce)
{
    // The timer is stopped for the preparation and runs only around `copyOnce`, so whatever a
    // caller puts into that function is measured, including opening and closing streams.
    for (auto _ : state) {
        state.PauseTiming();
        removeIfPresent(files.destination);
        // Removal comes first so that the flush also covers it, and data left from an earlier run
        // does not compete with this copy for the disk.
        flushFileSystemOf(files.folder);
        state.ResumeTiming();
        copyOnce();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}

// `files` and `body` are captured by value because the benchmark runs after registration has
// returned. The inner lambda can use references, since runGuarded calls it at once.
void registerTransfer(const BenchOptions& options, const std::string& name, const TransferFiles& files,
                      std::function<void(benchmark::State&, const TransferFiles&)> body)
{
    benchmark::RegisterBenchmark(benchName(options, "Transfer/" + name).c_str(),
                                 [files, body](benchmark::State& state) {
                                     runGuarded(state, [&](benchmark::State& state) { body(state, files); });
                                 })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// Shared by the runs with and without a listener; the latter pass null. The channel is connected
// outside runCopies, so connecting is not timed. It is also destroyed when this function returns,
// before the caller's listener goes away.
void channelRemoteCopy(benchmark::State& state, const TransferFiles& files, KelmOstrel::NetChannelListener* listener)
{
    BenchChannel channel(files.folder);
    const Kelm::URI from = fileUri(files.source);
    const Kelm::URI to = fileUri(files.destination);
    runCopies(state, files, [&] { channel->RemoteCopy(from, to, listener); });
}

} // namespace

void registerBenchmarks(const BenchOptions& options)
{
    TransferFiles files;
    files.folder = options.workDirectory / "transfer";
    files.source = files.folder / "source.bin";
    files.destination = files.folder / "destination.bin";
    files.bytes = options.transferBytes;
    ensureFile(files.source, files.bytes);
    const std::string source = files.source.string();
    const std::string destination = files.destination.string();

    registerTransfer(options, "RemoteCopy", files, [](benchmark::State& state, const TransferFiles& files) {
        channelRemoteCopy(state, files, nullptr);
    });
    registerTransfer(options, "RemoteCopyCountingListener", files,
                     [](benchmark::State& state, const TransferFiles& files) {
                         CountingListener listener;
                         channelRemoteCopy(state, files, &listener);
                         // Without this check, a run in which no notification arrived would pass
                         // for a measurement of what notifications cost.
                         if (listener.progressCount() == 0)
                             throw std::runtime_error("the listener heard no progress");
                         // An average over the copies: 500 notifications in 2 iterations would
                         // give 250. With the single iteration registered here it equals the
                         // count.
                         state.counters["progress_per_copy"] =
                             static_cast<double>(listener.progressCount()) / static_cast<double>(state.iterations());
                     });
    registerTransfer(options, "GetDataToFile", files, [](benchmark::State& state, const TransferFiles& files) {
        BenchChannel channel(files.folder);
        const Kelm::URI from = fileUri(files.source);
        runCopies(state, files, [&] {
            // A fresh, truncated file is opened inside the timed step, because a finished copy
            // needs the opening and the final flush as well.
            std::ofstream out(files.destination, std::ios::binary | std::ios::trunc);
            channel->GetData(from, out);
            // Closing flushes the remaining buffer; testing earlier would miss an error in that
            // last write.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + files.destination.string());
        });
    });
    // Nothing is written to the destination here, so set against GetDataToFile this shows what
    // writing the file adds. runCopies still does its removal and flush, outside the timing.
    registerTransfer(options, "GetDataToNull", files, [](benchmark::State& state, const TransferFiles& files) {
        BenchChannel channel(files.folder);
        const Kelm::URI from = fileUri(files.source);
        runCopies(state, files, [&] {
            NullStream out;
            channel->GetData(from, out);
        });
    });
    registerTransfer(options, "PutDataFromFile", files, [](benchmark::State& state, const TransferFiles& files) {
        BenchChannel channel(files.folder);
        const Kelm::URI to = fileUri(files.destination);
        runCopies(state, files, [&] {
            // Each copy needs a new stream, as one that has been read through stands at its end
            // and would deliver nothing more.
            std::ifstream in(files.source, std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot read " + files.source.string());
            channel->PutData(in, to, false);
        });
    });

    // The command's strings are built once and copied into the lambdas, which outlive this
    // function's local variables.
    const std::string ddInput = "if=" + source;
    registerTransfer(options, "DdCopy", files, [ddInput, destination](benchmark::State& state, const TransferFiles& files) {
        runCopies(state, files, [&] { runCommand({"dd", ddInput, "of=" + destination, "bs=4096", "status=none"}); });
    });
    // The same block size as DdCopy but with the output discarded, which leaves the cost of
    // starting dd and reading the source.
    registerTransfer(options, "DdToNull", files, [ddInput](benchmark::State& state, const TransferFiles& files) {
        runCopies(state, files, [&] { runCommand({"dd", ddInput, "of=/dev/null", "bs=4096", "status=none"}); });
    });
    registerTransfer(options, "CpCopy", files, [source, destination](benchmark::State& state, const TransferFiles& files) {
        runCopies(state, files, [&] { runCommand({"cp", source, destination}); });
    });
    // cat has no option for an output file, so the destination goes to runCommand as a separate
    // argument and not in the command's list.
    registerTransfer(options, "CatCopy", files, [source, destination](benchmark::State& state, const TransferFiles& files) {
        runCopies(state, files, [&] { runCommand({"cat", source}, destination); });
    });
    registerTransfer(options, "CatToNull", files, [source](benchmark::State& state, const TransferFiles& files) {
        runCopies(state, files, [&] { runCommand({"cat", source}); });
    });
}

} // namespace OstrelBench
