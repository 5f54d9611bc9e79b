// The options of the stream benchmark (bench_streams), from the command line
// or the environment:
//   --streams=1,4,8,16,32,64,128  numbers of streams, one run each [BENCH_STREAMS]
//   --seconds=5                   measured time of each run [BENCH_SECONDS]
//   --warmup_seconds=1            time between the first pictures and the window
//                                 [BENCH_WARMUP_SECONDS]
//   --camera_cpus=LIST            CPUs of the camera process, e.g. 2-14, so that
//                                 cameras and host do not share CPUs [BENCH_CAMERA_CPUS]
// Google Benchmark's own flags (--benchmark_filter, --benchmark_format...) are
// left to it.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct StreamOptions {
  std::vector<unsigned> streamCounts{1, 4, 8, 16, 32, 64, 128};
  double seconds = 5;
  double warmupSeconds = 1;
  std::string cameraCpus;
  std::string loadAtStart;  // other work on the machine disturbs the figures
};

// Takes the options out of argv and leaves the rest. False with `error` set.
bool ParseStreamOptions(int& argc, char** argv, StreamOptions& options, std::string& error);

// The system's load average over 1, 5 and 15 minutes, as text.
std::string LoadAverage();

}  // namespace bench
