/*
 * Draws test pictures into plain RGB buffers, three bytes a pixel. A picture starts as a computed
 * background, and the number panel and moving square are then painted over it through a small
 * clipping canvas. Everything depends only on size, seed and picture number, so the same arguments
 * give the same bytes.
 */
#include "simulator/TestPattern.h"

#include <algorithm>

namespace simulator {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kDigitColour = {255, 255, 255};
constexpr Rgb kPanelColour = {0, 0, 0};
constexpr Rgb kSquareColour = {255, 200, 0};

// Seven segments on a grid 3 units wide and 5 high; bit 0 top, 1 upper
// right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Red rises from left to right, green from top to bottom and blue along the diagonal. The width
// and height guards avoid dividing by zero in pictures one pixel wide or high.
uint8_t BackgroundSample(unsigned x, unsigned y, unsigned channel, unsigned width, unsigned height,
                         unsigned seed) {
  const unsigned gradient = channel == 0   ? x * 255 / (width > 1 ? width - 1 : 1)
                            : channel == 1 ? y * 255 / (height > 1 ? height - 1 : 1)
                                           : (x + y) * 255 / (width + height);
  // Every third diagonal of 8x8 blocks gets 0 to 63 added; `seed` shifts which ones. The sum
  // wraps: 250 + 20 becomes 14.
  const unsigned texture =
      ((x / 8 + y / 8 + seed) % 3 == 0) ? ((x * 37 + y * 11 + seed * 7) & 63) : 0;
  return static_cast<uint8_t>((gradient + texture) & 0xFF);
}

class Canvas {
public:
  Canvas(std::vector<uint8_t>& rgb, unsigned width, unsigned height)
      : rgb_(rgb), width_(width), height_(height) {}

  // A rectangle, cut to the picture.
  void Fill(unsigned left, unsigned top, unsigned w, unsigned h, Rgb colour) {
    // Only the right and bottom edges need cutting as coordinates are unsigned; a rectangle
    // starting outside leaves the loops empty.
    const unsigned right = std::min(width_, left + w);
    const unsigned bottom = std::min(height_, top + h);
    for (unsigned y = top; y < bottom; ++y) {
      for (unsigned x = left; x < right; ++x) {
        uint8_t* pixel = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
      }
    }
  }

  void Digit(unsigned left, unsigned top, unsigned unit, unsigned digit) {
    const uint8_t on = kSegments[digit % 10];
    const auto segment = [&](int bit, unsigned x, unsigned y, unsigned w, unsigned h) {
      if ((on >> bit) & 1) Fill(left + x * unit, top + y * unit, w * unit, h * unit, kDigitColour);
    };
    // Upright segments are three units high and share the middle row, so an upper and a lower one
    // join into a line five units high.
    segment(0, 0, 0, 3, 1);
    segment(1, 2, 0, 1, 3);
    segment(2, 2, 2, 1, 3);
    segment(3, 0, 4, 3, 1);
    segment(4, 0, 2, 1, 3);
    segment(5, 0, 0, 1, 3);
    segment(6, 0, 2, 3, 1);
  }

private:
  std::vector<uint8_t>& rgb_;
  unsigned width_;
  unsigned height_;
};

}  // namespace

std::vector<uint8_t> TestPattern::Background(unsigned width, unsigned height, unsigned seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned channel = 0; channel < 3; ++channel) {
        rgb[(static_cast<size_t>(y) * width + x) * 3 + channel] =
            BackgroundSample(x, y, channel, width, height, seed);
      }
    }
  }
  return rgb;
}

// Height 480 gives 16, 1080 gives 36 rounded down to 32, and anything below 480 gives 8.
unsigned TestPattern::Unit(unsigned height) { return std::max(8u, height / 30 / 8 * 8); }

std::vector<uint8_t> TestPattern::Picture(unsigned width, unsigned height, uint64_t number) {
  std::vector<uint8_t> rgb = Background(width, height);
  DrawNumberAndSquare(rgb, width, height, number);
  return rgb;
}

// A buffer whose size does not match is left untouched, since Fill indexes by width and height.
void TestPattern::DrawNumberAndSquare(std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                                      uint64_t number) {
  if (rgb.size() != static_cast<size_t>(width) * height * 3) return;
  Canvas canvas(rgb, width, height);
  const unsigned unit = Unit(height);
  const unsigned shown = static_cast<unsigned>(number % kPatternCycle);
  // Two digits on a dark panel in the top left corner.
  canvas.Fill(unit, unit, 9 * unit, 7 * unit, kPanelColour);
  // Each digit is 3 by 5 units, leaving one unit of panel around and between them.
  canvas.Digit(2 * unit, 2 * unit, unit, shown / 10);
  canvas.Digit(6 * unit, 2 * unit, unit, shown % 10);
  // The square crosses the lower part of the picture from left to right.
  const unsigned side = 3 * unit;
  // Room is the travel left after the square and a unit of margin on each side; 0 keeps it still
  // in narrow pictures.
  const unsigned room = width > side + 2 * unit ? width - side - 2 * unit : 0;
  // Dividing and multiplying by `unit` snaps to the grid. At 640x480 room is 560, so picture 50
  // gives 16 + 272 = 288 and picture 99 gives 576.
  const unsigned left = unit + room * shown / (kPatternCycle - 1) / unit * unit;
  const unsigned top = height > side + 2 * unit ? height - side - 2 * unit : 0;
  canvas.Fill(left, top / unit * unit, side, side, kSquareColour);
}

}  // namespace simulator
