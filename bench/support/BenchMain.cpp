/*
 * Runs one benchmark program: options are parsed, the work directory is made, the benchmarks are
 * registered and then run; a std::exception during that setup ends it with exit code 2.
 */
#include "support/BenchOptions.h"
#include "support/Registration.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    // Must come first: it removes the library's own flags, which parseBenchOptions would reject as
    // unknown.
    benchmark::Initialize(&argc, argv);
    try {
        const OstrelBench::BenchOptions options = OstrelBench::parseBenchOptions(argc, argv);
        std::filesystem::create_directories(options.workDirectory);
        benchmark::AddCustomContext("ostrel_filesystem", options.label);
        benchmark::AddCustomContext("ostrel_work_dir", options.workDirectory.string());
        OstrelBench::registerBenchmarks(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
