/*
 * Splits a recording into pictures and sends them on a fixed timetable. The constructor keeps only
 * whole pictures, each ending in its marker datagram; Send copies one at a time, renumbers it,
 * stamps it if asked and paces its datagrams. Sequence number and time stamp live in the object
 * and run on between calls, so two Sends must not overlap.
 */
#include "simulator/DatagramReplay.h"

#include <sys/prctl.h>

#include <thread>

#include "simulator/SimulatedRtpSender.h"

namespace simulator {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kStampLength = 4;
constexpr int64_t kRtpClockRate = 90000;
// The RTP/JPEG main header that begins every payload.
constexpr size_t kJpegMainHeaderLength = 8;

// False when the datagram carries too little picture data to hold a stamp.
bool Stamp(Datagram& datagram, uint32_t number) {
  if (datagram.size() < kRtpHeaderLength + kJpegMainHeaderLength + kStampLength) return false;
  uint8_t* end = datagram.data() + datagram.size();
  for (size_t index = 0; index < kStampLength; ++index) {
    // Writes from the end backwards, low byte first, so the number reads big-endian: 258 ends the
    // datagram with 00 00 01 02.
    end[-1 - static_cast<std::ptrdiff_t>(index)] = static_cast<uint8_t>(number >> (8 * index));
  }
  return true;
}

// Waits until `when`: sleeping while that is far, spinning the last stretch,
// so that gaps of a few microseconds keep their length.
void WaitUntil(Clock::time_point when) {
  constexpr auto kSpinStretch = std::chrono::microseconds(200);
  if (when - Clock::now() > kSpinStretch) {
    std::this_thread::sleep_until(when - kSpinStretch);
  }
  while (Clock::now() < when) {
  }
}

}  // namespace

bool ReadStampedPictureNumber(const uint8_t* data, size_t length, uint32_t& number) {
  if (data == nullptr || length < kStampLength) return false;
  number = 0;
  for (size_t index = 0; index < kStampLength; ++index) {
    number = number << 8 | data[length - kStampLength + index];
  }
  return true;
}

DatagramReplay::DatagramReplay(const DatagramList& recording) {
  DatagramList picture;
  for (const Datagram& datagram : recording) {
    // Send rewrites bytes 2 to 7 unchecked, so anything shorter than an RTP header is dropped
    // here.
    if (datagram.size() < kRtpHeaderLength) continue;
    picture.push_back(datagram);
    if (DatagramMarker(datagram)) {
      pictures_.push_back(std::move(picture));
      picture.clear();
    }
  }
}

ReplayResult DatagramReplay::Send(SimulatedRtpSender& sender, uint16_t port,
                                  const ReplayPlan& plan) {
  ReplayResult result;
  if (pictures_.empty()) return result;
  // The system's default slack of 50 us would stretch every sleep.
  prctl(PR_SET_TIMERSLACK, 1UL);
  result.markerSentNanoseconds.reserve(plan.pictures);
  const Clock::time_point start = Clock::now();
  DatagramList picture;
  for (size_t index = 0; index < plan.pictures; ++index) {
    // Counted from start and not from the last picture, so one delay does not shift the later
    // ones.
    const Clock::time_point due = start + index * plan.period;
    WaitUntil(due);
    if (Clock::now() - due > plan.period) ++result.picturesLate;
    picture = pictures_[index % pictures_.size()];
    for (Datagram& datagram : picture) {
      datagram[2] = static_cast<uint8_t>(nextSequence_ >> 8);
      datagram[3] = static_cast<uint8_t>(nextSequence_);
      for (size_t byte = 0; byte < 4; ++byte) {
        datagram[4 + byte] = static_cast<uint8_t>(nextTimeStamp_ >> (24 - 8 * byte));
      }
      ++nextSequence_;
    }
    // Multiplied before dividing: a period of 10000 us gives 900 ticks of the 90 kHz clock. All
    // datagrams of a picture share one time stamp.
    nextTimeStamp_ += static_cast<uint32_t>(kRtpClockRate * plan.period.count() / 1000000);
    const bool unstamped =
        plan.stampPictureNumbers && !Stamp(picture.back(), static_cast<uint32_t>(index));
    Clock::time_point next = Clock::now();
    for (size_t at = 0; at < picture.size(); ++at) {
      if (at > 0 && plan.gap.count() > 0) {
        // Added to the planned time, not the actual one, so lateness does not pile up within a
        // picture.
        next += plan.gap;
        WaitUntil(next);
      }
      // Taken just before the send, so a measured delay includes the send call. Each picture adds
      // one entry, which keeps index and picture number equal.
      if (at + 1 == picture.size()) {
        result.markerSentNanoseconds.push_back(
            unstamped ? 0
                      : std::chrono::duration_cast<std::chrono::nanoseconds>(
                            Clock::now().time_since_epoch())
                            .count());
      }
      if (!sender.SendRtpDatagram(port, picture[at])) ++result.failedSends;
      ++result.datagrams;
    }
  }
  prctl(PR_SET_TIMERSLACK, 0UL);  // back to the default
  return result;
}

}  // namespace simulator
