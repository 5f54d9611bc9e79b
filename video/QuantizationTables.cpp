#include "video/QuantizationTables.h"

#include <algorithm>
#include <cstring>

namespace korvel {

namespace {

// RFC 2435, appendix A: the tables of the JPEG standard (ITU-T T.81,
// Annex K.1), in zigzag order.
constexpr uint8_t kLuminance[kQuantizationTableBytes] = {
    16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
    26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
    56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
    95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
constexpr uint8_t kChrominance[kQuantizationTableBytes] = {
    17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

uint8_t Scaled(uint8_t base, int scale) {
  return static_cast<uint8_t>(std::clamp((base * scale + 50) / 100, 1, 255));
}

}  // namespace

void ComputeQuantizationPair(uint8_t q, uint8_t* pair) {
  const int factor = std::clamp<int>(q, kFirstComputedQ, kLastComputedQ);
  const int scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
  for (size_t index = 0; index < kQuantizationTableBytes; ++index) {
    pair[index] = Scaled(kLuminance[index], scale);
    pair[kQuantizationTableBytes + index] = Scaled(kChrominance[index], scale);
  }
}

const uint8_t* CQuantizationTables::Computed(uint8_t q) {
  if (q != computedQ_) {
    ComputeQuantizationPair(q, computed_.data());
    computedQ_ = q;
  }
  return computed_.data();
}

void CQuantizationTables::Remember(uint8_t q, const uint8_t* pair) {
  if (q < kFirstInBandQ || q == 255) {
    return;  // Q 255 tables change with every picture and are never left out
  }
  const size_t index = q - kFirstInBandQ;
  std::memcpy(remembered_[index].data(), pair, kQuantizationPairBytes);
  known_.set(index);
}

const uint8_t* CQuantizationTables::Remembered(uint8_t q) const {
  if (q < kFirstInBandQ || q == 255 || !known_.test(q - kFirstInBandQ)) {
    return nullptr;
  }
  return remembered_[q - kFirstInBandQ].data();
}

}  // namespace korvel
