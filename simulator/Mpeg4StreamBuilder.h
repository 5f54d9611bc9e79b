// Builds small MPEG-4 Part 2 elementary-stream pieces for tests: the
// configuration headers of a key picture (visual object sequence, visual
// object, video object, video object layer) with chosen layer fields, and
// stand-in VOPs of a chosen length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simulator {

struct VolFields {
  unsigned width = 352;
  unsigned height = 288;
  bool objectLayerIdentifier = false;  // writes verid 2, priority 1
  unsigned aspectRatioInfo = 1;        // 15: extended, with par width and height
  bool controlParameters = false;
  bool vbvParameters = false;  // only with controlParameters
  unsigned shape = 0;          // 0 rectangular
  unsigned timeIncrementResolution = 25;
  bool fixedVopRate = false;
  unsigned fixedVopTimeIncrement = 1;
  bool correctMarkers = true;  // false writes every marker bit as 0
};

class Mpeg4StreamBuilder {
public:
  // VOS + VO + VO start + VOL, each with its start code.
  static std::vector<uint8_t> KeyPictureHeaders(const VolFields& fields);
  // The VOL alone, start code 00 00 01 20 included.
  static std::vector<uint8_t> VideoObjectLayer(const VolFields& fields);
  // 00 00 01 B6 followed by filler (never a start code) up to `length` bytes
  // (at least 5), of coding type P.
  static std::vector<uint8_t> Vop(size_t length, uint8_t seed = 0);
  // The same of coding type I and B.
  static std::vector<uint8_t> IntraVop(size_t length, uint8_t seed = 0);
  static std::vector<uint8_t> BidirectionalVop(size_t length, uint8_t seed = 0);
  // Key picture headers followed by a VOP, `length` bytes in all (at least
  // the headers plus 5).
  static std::vector<uint8_t> KeyPicture(const VolFields& fields, size_t length);
  // Bits of a VOP's vop_time_increment for a layer's time increment
  // resolution.
  static unsigned TimeIncrementBits(unsigned resolution);
};

}  // namespace simulator
