// CBitReader: reads big-endian bit fields from a byte block. Reading past
// the end yields zeros and marks the reader as overrun, so a parser can read
// a whole header and check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

class CBitReader {
public:
  CBitReader(const uint8_t* data, size_t length) : data_(data), bitCount_(length * 8) {}

  // Reads `count` bits (at most 32), most significant first.
  uint32_t Read(unsigned count) {
    uint32_t value = 0;
    for (unsigned bit = 0; bit < count; ++bit) {
      value = value << 1 | ReadBit();
    }
    return value;
  }
  bool ReadFlag() { return ReadBit() != 0; }
  void Skip(unsigned count) {
    if (count > bitCount_ - position_) {
      overrun_ = true;
      position_ = bitCount_;
    } else {
      position_ += count;
    }
  }
  bool Overrun() const { return overrun_; }

private:
  uint32_t ReadBit() {
    if (position_ >= bitCount_) {
      overrun_ = true;
      return 0;
    }
    const uint32_t bit = (data_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return bit;
  }

  const uint8_t* data_;
  size_t bitCount_;
  size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace korvel
