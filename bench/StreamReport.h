// How the stream benchmark reports a run: Google Benchmark's counters for
// each run, and a table of every run at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/StreamMeasurement.h"
#include "bench/StreamOptions.h"

namespace bench {

void SetCounters(benchmark::State& state, const RunResult& result);

// The table of all runs, fewest streams first, with the explanation of its
// columns, the load average and the largest number of streams without loss.
void PrintTable(std::vector<RunResult> results, const StreamOptions& options);

}  // namespace bench
