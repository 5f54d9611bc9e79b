// What one receiver spends on the replayed recording, measured from its
// process, the same way for the library (this process) and for a peer
// (FFmpeg, GStreamer in theirs):
//  1. warm-up: some pictures replayed, then a short quiet, so that the
//     receiver has set itself up (FFmpeg probes the stream, GStreamer
//     negotiates) and sits waiting;
//  2. idle baseline: the process's threads read (/proc/<pid>/task: CPU time
//     as the scheduler counts it, voluntary context switches), a silent
//     time waited, read again: what the receiver spends doing nothing;
//  3. the window: the pictures replayed at their pace, a short quiet, the
//     threads read again. The idle rate times the window's length is taken
//     off, and the rest divided by the pictures: CPU time and wake-ups
//     (voluntary switches: each wait ends in one) per picture.
// Datagrams the receiver's socket dropped in the window are counted from
// the kernel's table of UDP sockets.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "bench/SimulatedCameraProcess.h"

namespace bench {

struct CostPlan {
  unsigned warmupPictures = 100;
  unsigned pictures = 600;
  std::chrono::microseconds period{10000};
  std::chrono::microseconds gap{0};
  std::chrono::milliseconds quiet{300};
  std::chrono::milliseconds idle{2000};
};

struct ReceiverCost {
  bool measured = false;
  std::string error;
  uint64_t sent = 0;          // pictures replayed in the window
  uint64_t delivered = 0;     // pictures the receiver counted (the library), else `sent`
  uint64_t socketDrops = 0;   // datagrams its socket dropped in the window
  uint64_t picturesLate = 0;  // the replay fell behind its pace
  size_t threads = 0;         // of its process, in the window
  double cpuPerPicture = 0;   // microseconds, idle taken off
  double wakeupsPerPicture = 0;
  double idleCpuPerSecond = 0;  // microseconds of CPU per second doing nothing
  double idleWakeupsPerSecond = 0;
};

// Where the replay goes and who receives it.
struct ReceiverUnderTest {
  pid_t pid = 0;
  std::string address;
  uint16_t port = 0;
  // Pictures the receiver counted so far, where it counts them.
  std::function<uint64_t()> deliveredPictures;
};

ReceiverCost MeasureReceiverCost(SimulatedCameraProcess& cameras, const ReceiverUnderTest& receiver,
                                 const CostPlan& plan);

}  // namespace bench
