#ifndef OSTREL_BENCH_REGISTRATION_H
#define OSTREL_BENCH_REGISTRATION_H

#include "support/BenchOptions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace OstrelBench {

// Each program defines this: it prepares its files and registers its benchmarks.
void registerBenchmarks(const BenchOptions& options);

// "tmpfs/" + name: one program runs once per file system, and the report names which.
inline std::string benchName(const BenchOptions& options, const std::string& name)
{
    return options.label + "/" + name;
}

} // namespace OstrelBench

#endif
