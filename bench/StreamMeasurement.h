// One run of the stream benchmark: N simulated D1 (720x480) Motion JPEG
// streams at 25 pictures/s into one host, over real sockets on loopback.
//
// The simulated cameras run in a child process (forked before this process
// starts any thread), so their encoding and sending never counts in the
// host's CPU time. One camera serves the 16 streams of one driver; more
// streams take more drivers, each on a camera of its own loopback address.
//
// Each measurement window is framed by silence: the cameras stop sending,
// the host drains what is in flight, and both sides' counts are read; then
// the cameras send for the measured time, fall silent again, the host
// drains, and the counts are read again. Pictures sent and pictures
// delivered are thus counted over the same pictures, and
//   lost = sent - delivered.
// The host's CPU time (user + system of this whole process) is taken from
// the end of the first silence to the end of the last drain. Threads and
// resident memory per stream: what the process holds after the window
// beside what it held before the drivers opened (the host's frame pools
// made and resident already, what earlier runs freed given back to the
// system, and what the process sets up once at its first stream done by a
// stream of its own before the first run), divided by the streams.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/PooledFrameSink.h"
#include "bench/SimulatedCameraProcess.h"
#include "bench/StreamOptions.h"

namespace bench {

constexpr uint16_t kStreamFramePeriodMs = 40;
constexpr double kStreamPicturesPerSecond = 1000.0 / kStreamFramePeriodMs;

// What one run measured.
struct RunResult {
  unsigned streams = 0;
  bool completed = false;
  std::string error;
  double seconds = 0;
  uint64_t sent = 0;
  FrameSinkCounts sink;
  int64_t lost = 0;
  double cpuMicrosecondsPerPicture = 0;
  double hostCores = 0;
  double cameraCores = 0;
  double cameraPace = 0;
  uint64_t kernelDrops = 0;
  uint64_t noPicture = 0;
  uint64_t fewestPerStream = 0;
  uint64_t mostPerStream = 0;
  double receiveShare = 0;
  uint64_t rtpSocketDrops = 0;    // by the host's RTP sockets
  uint64_t otherSocketDrops = 0;  // by any other UDP socket (RTCP, cameras)
  double datagramsPerPicture = 0;
  double wakeupsPerPicture = 0;
  double stopSeconds = 0;        // closing every driver (in parallel), each stopping its streams
  double threadsPerStream = 0;   // threads the streams added to the process, per stream
  double residentPerStream = 0;  // bytes of resident memory they added, per stream
  uint64_t failures = 0;         // failure messages of the library
  std::string firstFailure;
};

// Runs `streams` streams on cameras of `cameras` for the one iteration of
// `state` and records what it measured in `result` (completed, or why not).
void RunStreams(benchmark::State& state, unsigned streams, const StreamOptions& options,
                SimulatedCameraProcess& cameras, RunResult& result);

}  // namespace bench
