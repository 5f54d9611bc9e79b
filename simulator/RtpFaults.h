// What a lossy network does to a camera's RTP datagrams, on cue: datagrams
// lost (every n-th, or a seeded random share), sent twice, or swapped
// within their picture. The simulator applies the faults to each picture's
// datagrams after they are numbered, so a lost datagram leaves a real gap
// in the sequence numbers, a repeated one repeats its number, and a swapped
// pair arrives out of order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "simulator/RtpDatagramList.h"

namespace simulator {

struct RtpFaultPlan {
  unsigned dropEvery = 0;       // every n-th datagram is lost (0: none)
  double dropShare = 0.0;       // besides, this share of them, at random (0 to 1)
  unsigned duplicateEvery = 0;  // every n-th datagram is sent twice in a row
  unsigned reorderEvery = 0;    // among the pictures of three datagrams or more, every
                                // n-th has its second and third datagrams swapped
  uint32_t seed = 1;            // of the random share

  bool Any() const {
    return dropEvery != 0 || dropShare > 0.0 || duplicateEvery != 0 || reorderEvery != 0;
  }
};

// What the faults did so far.
struct RtpFaultCounts {
  uint64_t datagramsLost = 0;
  uint64_t datagramsRepeated = 0;
  uint64_t picturesReordered = 0;
  uint64_t picturesDamaged = 0;  // pictures that lost a datagram or were reordered
};

class RtpFaultInjector {
public:
  explicit RtpFaultInjector(const RtpFaultPlan& plan) : plan_(plan), random_(plan.seed) {}

  // Applies the plan to one picture's datagrams; true when the picture
  // lost a datagram or was reordered.
  bool Apply(DatagramList& picture);

  const RtpFaultCounts& Counts() const { return counts_; }

private:
  bool LosesNext();

  RtpFaultPlan plan_;
  std::mt19937 random_;
  uint64_t datagrams_ = 0;
  uint64_t pictures_ = 0;  // of three datagrams or more
  RtpFaultCounts counts_;
};

}  // namespace simulator
