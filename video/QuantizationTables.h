// The quantization tables of RTP/JPEG pictures that do not carry their own
// (RFC 2435): for Q 1..99 the two tables that its appendix A computes from
// Q, and for Q 128..254 the tables a sender gave in band once and then
// leaves out (a table length of 0). Every table is 64 bytes in zigzag order,
// as a DQT segment holds it; a pair is the luminance table, then the
// chrominance table.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace korvel {

constexpr size_t kQuantizationTableBytes = 64;
constexpr size_t kQuantizationPairBytes = 2 * kQuantizationTableBytes;

// Q values whose tables are computed, and those of tables given in band.
constexpr uint8_t kFirstComputedQ = 1;
constexpr uint8_t kLastComputedQ = 99;
constexpr uint8_t kFirstInBandQ = 128;

// Writes the pair of appendix A for `q` (1..99; other values are clamped as
// appendix A clamps them) into `pair` (128 bytes).
void ComputeQuantizationPair(uint8_t q, uint8_t* pair);

class CQuantizationTables {
public:
  // The pair for Q 1..99, computed only when Q differs from the last one
  // asked for (a stream keeps its Q, so this costs nothing per picture).
  const uint8_t* Computed(uint8_t q);

  // Keeps the in-band pair of Q 128..254 for a later picture of that Q that
  // leaves its tables out; other Q values are not kept.
  void Remember(uint8_t q, const uint8_t* pair);
  // The pair kept for `q`, or null.
  const uint8_t* Remembered(uint8_t q) const;

  // Forgets every kept pair (a new stream).
  void Forget() { known_.reset(); }

private:
  static constexpr size_t kRememberedQValues = 255 - kFirstInBandQ;  // 128..254

  uint8_t computedQ_ = 0;  // 0: none computed yet
  std::array<uint8_t, kQuantizationPairBytes> computed_{};
  std::array<std::array<uint8_t, kQuantizationPairBytes>, kRememberedQValues> remembered_{};
  std::bitset<kRememberedQValues> known_;
};

}  // namespace korvel
