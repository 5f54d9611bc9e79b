// Many live D1 (720x480) Motion JPEG streams at 25 pictures/s into one host,
// over real sockets on loopback: for each number of streams, how many
// pictures the host got, how many were lost, and what each picture cost the
// host in CPU time. StreamMeasurement.h tells how it measures,
// StreamOptions.h which options it takes.
//
// The cameras use RTSP port 554 and the receive side the RTP ports from
// 3556, so run it as root or in a private network namespace:
//   tests/run-isolated.sh build/plain/bench/bench_streams
//   taskset -c 0,1 tests/run-isolated.sh build/plain/bench/bench_streams
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/SimulatedCameraProcess.h"
#include "bench/StreamMeasurement.h"
#include "bench/StreamOptions.h"
#include "bench/StreamReport.h"

int main(int argc, char** argv) {
  bench::StreamOptions options;
  std::string error;
  if (!bench::ParseStreamOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // Forked first, while this process has a single thread.
  bench::SimulatedCameraProcess cameras;
  if (!cameras.Start(options.cameraCpus, error)) {
    std::fprintf(stderr, "camera process: %s\n", error.c_str());
    return 1;
  }
  options.loadAtStart = bench::LoadAverage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  // One result per run, made before any run so that none moves.
  std::vector<bench::RunResult> results(options.streamCounts.size());
  for (size_t index = 0; index < options.streamCounts.size(); ++index) {
    const unsigned streams = options.streamCounts[index];
    bench::RunResult& result = results[index];
    const std::string name = "BM_D1MotionJpegStreams/" + std::to_string(streams);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [streams, &options, &cameras, &result](benchmark::State& state) {
                                   result = bench::RunResult();
                                   bench::RunStreams(state, streams, options, cameras, result);
                                   if (result.completed) {
                                     bench::SetCounters(state, result);
                                   } else {
                                     state.SkipWithError(result.error.c_str());
                                   }
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  // Runs left out by --benchmark_filter are in no table.
  std::vector<bench::RunResult> measured;
  for (const bench::RunResult& result : results) {
    if (result.streams != 0) measured.push_back(result);
  }
  bench::PrintTable(measured, options);
  benchmark::Shutdown();
  const bool allMeasured =
      std::all_of(measured.begin(), measured.end(),
                  [](const bench::RunResult& result) { return result.completed; });
  return allMeasured ? 0 : 1;
}
