// The simulated camera's own pictures: a colour gradient with fine texture
// (which gives the JPEG coder real work), and for a live stream a bright
// square that crosses the picture once every kPatternCycle pictures and the
// picture number in large digits, so that order and loss show when the
// pictures are looked at. The shapes lie on a grid of whole 8-pixel blocks,
// so that even a coder of flat blocks draws them sharply.
#pragma once

#include <cstdint>
#include <vector>

namespace simulator {

// Pictures of a stream before the pattern starts over; the number shown is
// the picture number modulo this.
constexpr unsigned kPatternCycle = 100;

class TestPattern {
public:
  // The background alone, RGB row by row; `seed` varies the texture.
  static std::vector<uint8_t> Background(unsigned width, unsigned height, unsigned seed = 0);
  // Picture `number` of a live stream, RGB row by row.
  static std::vector<uint8_t> Picture(unsigned width, unsigned height, uint64_t number);
  // Draws what picture `number` shows over the background in `rgb`.
  static void DrawNumberAndSquare(std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                                  uint64_t number);
  // The side of one grid unit of the shapes for a picture of this height:
  // a multiple of 8.
  static unsigned Unit(unsigned height);
};

}  // namespace simulator
