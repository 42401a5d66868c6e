#ifndef OSTREL_BENCH_BENCHCHANNEL_H
#define OSTREL_BENCH_BENCHCHANNEL_H

#include <OstrelLAN/NetChannel.h>
#include <Kelm/URI.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace OstrelBench {

// A channel from the module's export, connected to a folder, ended with delete as a host ends it.
class BenchChannel {
public:
    explicit BenchChannel(const std::filesystem::path& folder);
    BenchChannel(const BenchChannel&) = delete;
    BenchChannel& operator=(const BenchChannel&) = delete;

    KelmOstrel::NetChannel& operator*() const { return *channel; }
    KelmOstrel::NetChannel* operator->() const { return channel.get(); }

private:
    std::unique_ptr<KelmOstrel::NetChannel> channel;
};

// The file: URI of a local path.
Kelm::URI fileUri(const std::filesystem::path& path);

// Category, codes and texts of a channel failure, for a benchmark's error line.
std::string describe(const KelmOstrel::OstrelException& error);

// Runs a benchmark body and turns a failure into the benchmark's error, so that a broken
// workload shows in the report instead of ending the whole run.
template <class Body>
void runGuarded(benchmark::State& state, Body body)
{
    try {
        body(state);
    } catch (const KelmOstrel::OstrelException& error) {
        state.SkipWithError(describe(error).c_str());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

} // namespace OstrelBench

#endif
