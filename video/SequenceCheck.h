// CSequenceCheck: tells whether an RTP packet follows the one before it.
// Sequence numbers are 16-bit, so 65535 is followed by 0. Only the first
// packet after a Reset has no number before it; a recorded 0 is a number
// like any other, so a loss right after a wrap-around is seen too. A 0 after
// a 0 is no gap: some cameras leave every sequence number at 0.
#pragma once

#include <cstdint>

namespace korvel {

class CSequenceCheck {
public:
  // A new stream: the next packet is checked against nothing.
  void Reset() { hasLast_ = false; }

  // Records `sequence`; true when it does not follow the number before it.
  bool IsGap(uint16_t sequence) {
    const bool gap =
        hasLast_ && sequence != static_cast<uint16_t>(last_ + 1) && !(sequence == 0 && last_ == 0);
    last_ = sequence;
    hasLast_ = true;
    return gap;
  }

private:
  uint16_t last_ = 0;
  bool hasLast_ = false;
};

}  // namespace korvel
