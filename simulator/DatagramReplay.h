// Replays recorded RTP pictures (a datagram list, each picture ending at a
// marker bit) from a SimulatedRtpSender at a fixed picture rate: picture k
// leaves at start + k * period, its datagrams back to back or each a fixed
// gap after the one before, as a camera on a slower link would send them.
// It can stamp each picture's number into the last four bytes of its marker
// datagram, and notes when each marker datagram was sent, so that a
// receiver can tell how long a picture took to reach it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/RtpDatagramList.h"

namespace simulator {

class SimulatedRtpSender;

struct ReplayPlan {
  size_t pictures = 0;
  std::chrono::microseconds period{10000};
  std::chrono::microseconds gap{0};  // between the datagrams of one picture; 0: back to back
  bool stampPictureNumbers = false;
};

struct ReplayResult {
  uint64_t datagrams = 0;
  uint64_t failedSends = 0;
  uint64_t picturesLate = 0;  // pictures that left more than one period after their time
  // Per picture: when its marker datagram was handed to the system, in
  // nanoseconds of the monotonic clock, which every process of the machine
  // shares (std::chrono::steady_clock); 0 for a picture asked to be
  // stamped whose marker datagram was too short for a stamp.
  std::vector<int64_t> markerSentNanoseconds;
};

// Reads a picture number stamped by the replay from the end of a delivered
// picture; false when `length` is too short to hold one.
bool ReadStampedPictureNumber(const uint8_t* data, size_t length, uint32_t& number);

class DatagramReplay {
public:
  // Splits `recording` into pictures; datagrams after the last marker are
  // left out. Sequence numbers and time stamps are set afresh, going on from
  // one picture to the next and from one Send to the next, as a camera
  // counts on.
  explicit DatagramReplay(const DatagramList& recording);

  size_t PictureCount() const { return pictures_.size(); }
  // Sends `plan.pictures` pictures to `port` of the sender's client address
  // (the recording over and over); blocks until the last one left. Picture
  // numbers count from 0 in each Send.
  ReplayResult Send(SimulatedRtpSender& sender, uint16_t port, const ReplayPlan& plan);

private:
  std::vector<DatagramList> pictures_;
  uint16_t nextSequence_ = 1;
  uint32_t nextTimeStamp_ = 0;
};

}  // namespace simulator
