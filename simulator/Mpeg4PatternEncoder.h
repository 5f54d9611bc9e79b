// MPEG-4 Part 2 pictures of the test pattern that decoders show: every
// picture is an intra picture (I-VOP) made of flat 8x8 blocks, each block
// coded by its DC coefficient alone (the mean of its pixels), so the coder
// needs no transform and only the small DC and macroblock code tables. Key
// pictures begin with the stream headers (VOS, VO, VOL) of the picture size.
#pragma once

#include <cstdint>
#include <vector>

namespace simulator {

class Mpeg4PatternEncoder {
public:
  Mpeg4PatternEncoder(unsigned width, unsigned height);

  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }

  // Picture `number` of the test pattern (see TestPattern).
  std::vector<uint8_t> Picture(uint64_t number, bool key);
  // An I-VOP of RGB pixels of the encoder's size, row by row; its time is
  // that of picture `number` at the layer's time resolution.
  std::vector<uint8_t> Vop(const std::vector<uint8_t>& rgb, uint64_t number) const;

private:
  const unsigned width_;
  const unsigned height_;
  const std::vector<uint8_t> background_;
};

}  // namespace simulator
