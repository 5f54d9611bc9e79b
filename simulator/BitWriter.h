// Writes a bit stream most significant bit first, as MPEG-4 Part 2 headers
// and pictures are laid out.
#pragma once

#include <cstdint>
#include <vector>

namespace simulator {

class BitWriter {
public:
  // The low `bits` bits of `value`, the highest first.
  void Put(uint32_t value, unsigned bits) {
    for (unsigned bit = bits; bit-- > 0;) {
      PutBit((value >> bit) & 1);
    }
  }
  void PutBit(uint32_t bit) {
    if (used_ == 0) {
      bytes_.push_back(0);
    }
    if (bit != 0) {
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> used_));
    }
    used_ = (used_ + 1) % 8;
  }
  // Stuffing to the next byte boundary: a 0 then 1s (always at least one bit).
  void Stuff() {
    PutBit(0);
    while (used_ != 0) {
      PutBit(1);
    }
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

}  // namespace simulator
