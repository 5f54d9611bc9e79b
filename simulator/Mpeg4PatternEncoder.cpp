#include "simulator/Mpeg4PatternEncoder.h"

#include <algorithm>
#include <cstdlib>

#include "simulator/BitWriter.h"
#include "simulator/Mpeg4StreamBuilder.h"
#include "simulator/TestPattern.h"

namespace simulator {

namespace {

constexpr unsigned kTimeIncrementResolution = 25;
// A quantiser of 1 to 4 gives a DC scaler of 8 for every block, so a
// block's coded DC value is the mean of its pixels.
constexpr unsigned kQuantiser = 4;
// The DC prediction of a block without a neighbour (1024 / DC scaler 8).
constexpr int kNoNeighbour = 128;

struct Code {
  uint32_t bits;
  unsigned length;
};

// dct_dc_size of luminance and chrominance blocks, sizes 0 to 8.
constexpr Code kLuminanceDcSize[9] = {{0x3, 3}, {0x3, 2}, {0x2, 2}, {0x2, 3}, {0x1, 3},
                                      {0x1, 4}, {0x1, 5}, {0x1, 6}, {0x1, 7}};
constexpr Code kChrominanceDcSize[9] = {{0x3, 2}, {0x2, 2}, {0x1, 2}, {0x1, 3}, {0x1, 4},
                                        {0x1, 5}, {0x1, 6}, {0x1, 7}, {0x1, 8}};
// mcbpc of an intra macroblock without chrominance coefficients, and cbpy
// of one without luminance coefficients.
constexpr Code kIntraMcbpc = {0x1, 1};
constexpr Code kIntraCbpyNone = {0x3, 4};

// DC values of one plane, one per 8x8 block, row by row.
struct DcPlane {
  unsigned columns = 0;
  unsigned rows = 0;
  std::vector<int> values;

  int At(int column, int row) const {
    if (column < 0 || row < 0) return kNoNeighbour;
    return values[static_cast<size_t>(row) * columns + static_cast<size_t>(column)];
  }
};

// The three DC planes of a picture; chrominance blocks cover 16x16 pixels.
// Pixels past the edge repeat the last row or column.
class DcPlanes {
public:
  DcPlanes(const std::vector<uint8_t>& rgb, unsigned width, unsigned height) {
    const unsigned macroColumns = (width + 15) / 16;
    const unsigned macroRows = (height + 15) / 16;
    luminance.columns = 2 * macroColumns;
    luminance.rows = 2 * macroRows;
    blue.columns = red.columns = macroColumns;
    blue.rows = red.rows = macroRows;
    for (unsigned row = 0; row < luminance.rows; ++row) {
      for (unsigned column = 0; column < luminance.columns; ++column) {
        const Mean mean = Average(rgb, width, height, column * 8, row * 8, 8);
        luminance.values.push_back(Luma(mean));
      }
    }
    for (unsigned row = 0; row < macroRows; ++row) {
      for (unsigned column = 0; column < macroColumns; ++column) {
        const Mean mean = Average(rgb, width, height, column * 16, row * 16, 16);
        blue.values.push_back(BlueDifference(mean));
        red.values.push_back(RedDifference(mean));
      }
    }
  }

  DcPlane luminance;
  DcPlane blue;
  DcPlane red;

private:
  struct Mean {
    double r = 0, g = 0, b = 0;
  };

  static Mean Average(const std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                      unsigned left, unsigned top, unsigned side) {
    Mean sum;
    for (unsigned y = top; y < top + side; ++y) {
      const size_t row = std::min(y, height - 1);
      for (unsigned x = left; x < left + side; ++x) {
        const uint8_t* pixel = &rgb[(row * width + std::min(x, width - 1)) * 3];
        sum.r += pixel[0];
        sum.g += pixel[1];
        sum.b += pixel[2];
      }
    }
    const double count = side * side;
    return {sum.r / count, sum.g / count, sum.b / count};
  }

  // BT.601 in the video range (luminance 16..235, colour 16..240).
  static int Clamp(double value) { return std::clamp(static_cast<int>(value + 0.5), 1, 254); }
  static int Luma(const Mean& m) {
    return Clamp(16 + (65.738 * m.r + 129.057 * m.g + 25.064 * m.b) / 256);
  }
  static int BlueDifference(const Mean& m) {
    return Clamp(128 + (-37.945 * m.r - 74.494 * m.g + 112.439 * m.b) / 256);
  }
  static int RedDifference(const Mean& m) {
    return Clamp(128 + (112.439 * m.r - 94.154 * m.g - 18.285 * m.b) / 256);
  }
};

unsigned BitLength(unsigned value) {
  unsigned length = 0;
  while (value != 0) {
    ++length;
    value >>= 1;
  }
  return length;
}

// One block's DC value as the difference from its prediction: from the
// block above when the left and upper left neighbours differ less than the
// upper left and upper ones, else from the left block.
void PutDc(BitWriter& writer, const DcPlane& plane, int column, int row, const Code* sizeCodes) {
  const int left = plane.At(column - 1, row);
  const int upperLeft = plane.At(column - 1, row - 1);
  const int upper = plane.At(column, row - 1);
  const int prediction = std::abs(left - upperLeft) < std::abs(upperLeft - upper) ? upper : left;
  const int difference = plane.At(column, row) - prediction;
  const unsigned size = BitLength(static_cast<unsigned>(std::abs(difference)));
  writer.Put(sizeCodes[size].bits, sizeCodes[size].length);
  if (size > 0) {
    // Negative differences are sent as their ones' complement.
    const int code = difference > 0 ? difference : difference + (1 << size) - 1;
    writer.Put(static_cast<uint32_t>(code), size);
  }
}

}  // namespace

Mpeg4PatternEncoder::Mpeg4PatternEncoder(unsigned width, unsigned height)
    : width_(std::max(16u, width)),
      height_(std::max(16u, height)),
      background_(TestPattern::Background(width_, height_)) {}

std::vector<uint8_t> Mpeg4PatternEncoder::Picture(uint64_t number, bool key) {
  std::vector<uint8_t> rgb = background_;
  TestPattern::DrawNumberAndSquare(rgb, width_, height_, number);
  std::vector<uint8_t> picture;
  if (key) {
    VolFields fields;
    fields.width = width_;
    fields.height = height_;
    fields.timeIncrementResolution = kTimeIncrementResolution;
    picture = Mpeg4StreamBuilder::KeyPictureHeaders(fields);
  }
  const std::vector<uint8_t> vop = Vop(rgb, number);
  picture.insert(picture.end(), vop.begin(), vop.end());
  return picture;
}

std::vector<uint8_t> Mpeg4PatternEncoder::Vop(const std::vector<uint8_t>& rgb,
                                              uint64_t number) const {
  if (rgb.size() != static_cast<size_t>(width_) * height_ * 3) {
    return {};
  }
  const DcPlanes planes(rgb, width_, height_);
  BitWriter writer;
  writer.Put(0x000001B6, 32);  // vop_start_code
  writer.Put(0, 2);            // vop_coding_type: intra
  // modulo_time_base: one more second has begun with this picture.
  const unsigned increment = static_cast<unsigned>(number % kTimeIncrementResolution);
  if (increment == 0 && number > 0) writer.PutBit(1);
  writer.PutBit(0);
  writer.PutBit(1);  // marker
  writer.Put(increment, Mpeg4StreamBuilder::TimeIncrementBits(kTimeIncrementResolution));
  writer.PutBit(1);  // marker
  writer.PutBit(1);  // vop_coded
  writer.Put(0, 3);  // intra_dc_vlc_thr: DC codes in every block
  writer.Put(kQuantiser, 5);
  for (unsigned macroRow = 0; macroRow < planes.blue.rows; ++macroRow) {
    for (unsigned macroColumn = 0; macroColumn < planes.blue.columns; ++macroColumn) {
      writer.Put(kIntraMcbpc.bits, kIntraMcbpc.length);
      writer.PutBit(0);  // ac_pred_flag
      writer.Put(kIntraCbpyNone.bits, kIntraCbpyNone.length);
      for (int block = 0; block < 4; ++block) {
        PutDc(writer, planes.luminance, static_cast<int>(2 * macroColumn) + (block & 1),
              static_cast<int>(2 * macroRow) + (block >> 1), kLuminanceDcSize);
      }
      PutDc(writer, planes.blue, static_cast<int>(macroColumn), static_cast<int>(macroRow),
            kChrominanceDcSize);
      PutDc(writer, planes.red, static_cast<int>(macroColumn), static_cast<int>(macroRow),
            kChrominanceDcSize);
    }
  }
  writer.Stuff();
  return writer.Bytes();
}

}  // namespace simulator
