// CSequenceCheck: tells how an RTP packet's sequence number follows the one
// before it. Sequence numbers are 16-bit, so 65535 is followed by 0. Only
// the first packet after a Reset has no number before it; a recorded 0 is a
// number like any other, so a loss right after a wrap-around is seen too. A
// 0 after a 0 is next, not a repeat: some cameras leave every sequence
// number at 0. Any other number that repeats the one before is a repeated
// datagram (the network sent it twice), which breaks nothing.
#pragma once

#include <cstdint>

namespace korvel {

class CSequenceCheck {
public:
  enum class Order { kNext, kGap, kRepeated };

  // A new stream: the next packet is checked against nothing.
  void Reset() { hasLast_ = false; }

  // Records `sequence` and tells how it follows the number before it.
  Order Check(uint16_t sequence) {
    Order order = Order::kNext;
    if (hasLast_ && sequence != static_cast<uint16_t>(last_ + 1)) {
      if (sequence == last_) {
        order = sequence == 0 ? Order::kNext : Order::kRepeated;
      } else {
        order = Order::kGap;
      }
    }
    last_ = sequence;
    hasLast_ = true;
    return order;
  }

private:
  uint16_t last_ = 0;
  bool hasLast_ = false;
};

}  // namespace korvel
