// Big-endian (network order) fields read from and written into byte blocks,
// as RTP, RTCP and JPEG lay them out. The caller has checked the length.
#pragma once

#include <cstdint>

namespace korvel {

inline uint16_t ReadBigEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline uint32_t ReadBigEndian24(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
}

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | ReadBigEndian24(bytes + 1);
}

inline void WriteBigEndian16(uint8_t* target, uint16_t value) {
  target[0] = static_cast<uint8_t>(value >> 8);
  target[1] = static_cast<uint8_t>(value);
}

inline void WriteBigEndian32(uint8_t* target, uint32_t value) {
  WriteBigEndian16(target, static_cast<uint16_t>(value >> 16));
  WriteBigEndian16(target + 2, static_cast<uint16_t>(value));
}

}  // namespace korvel
