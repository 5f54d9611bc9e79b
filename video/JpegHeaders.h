// Writes the markers of a baseline JPEG file in front of RTP/JPEG scan data
// (the construction of RFC 2435, appendix B, with the quantization tables
// the picture's first packet gave or its Q stands for).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

struct JpegHeaderFields {
  uint8_t type = 0;     // RTP/JPEG type: 0 gives 2x1 luminance sampling, else 2x2
  uint16_t width = 0;   // pixels
  uint16_t height = 0;  // pixels
  const uint8_t* luminanceTable = nullptr;    // 64 bytes in zigzag order, written as given
  const uint8_t* chrominanceTable = nullptr;  // 64 bytes in zigzag order, written as given
  uint16_t restartInterval = 0;               // MCUs; 0 writes no restart marker segment
};

constexpr size_t kJpegQuantizationTableBytes = 64;
constexpr size_t kJpegHeaderLength = 605;
constexpr size_t kJpegHeaderLengthWithRestart = 611;

// Length of the headers for `restartInterval` (605 or 611 bytes).
size_t JpegHeaderLength(uint16_t restartInterval);

// Writes SOI, two DQT, DRI (when the interval is not 0), SOF0, the four
// standard DHT and SOS into `out`. Returns the number of bytes written, or 0
// (nothing written) when `capacity` cannot hold them or a table is missing.
size_t WriteJpegHeaders(const JpegHeaderFields& fields, uint8_t* out, size_t capacity);

}  // namespace korvel
