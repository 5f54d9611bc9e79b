/*
 * Walks a JPEG file's segments up to its scan, and tells which picture of the simulator's cyclic
 * test pattern an image shows. A file passes through DecodeJpeg, then as RGB through block means
 * of luminance and squared distances to each picture of the cycle. The order check works on such
 * numbers modulo the same cycle. Failures come back as a false result or a problem text, and no
 * state is kept between calls.
 */
#include "tests/e2e/PictureChecks.h"

#include <limits>

#include "simulator/TestPattern.h"

namespace e2etest {

JpegLayout ReadJpegLayout(const std::vector<uint8_t>& file) {
  JpegLayout layout;
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) {
    layout.problem = "no start-of-image marker";
    return layout;
  }
  size_t at = 2;
  bool tables = false;
  // A segment is FF, a marker and a big-endian length that counts its own two bytes but not the
  // marker. One at byte 2 with length 67 is followed by the next marker at 2 + 2 + 67 = 71.
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) {
      layout.problem = "a segment without its marker at byte " + std::to_string(at);
      return layout;
    }
    const uint8_t marker = file[at + 1];
    const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    if (length < 2 || at + 2 + length > file.size()) {
      layout.problem = "a segment longer than the file";
      return layout;
    }
    if (marker == 0xDB) tables = true;
    // The length keeps bytes at + 5 to at + 8 inside the segment. The frame header gives the
    // height before the width.
    if (marker == 0xC0 && length >= 9) {
      layout.height = static_cast<unsigned>(file[at + 5] << 8 | file[at + 6]);
      layout.width = static_cast<unsigned>(file[at + 7] << 8 | file[at + 8]);
    }
    if (marker == 0xDA) {
      // A width still 0 means that no SOF0 was read. More than two bytes must follow the scan's
      // header, so a bare end-of-image marker is not taken for scan data.
      if (!tables || layout.width == 0)
        layout.problem = "a scan before its tables or frame";
      else if (at + 2 + length + 2 >= file.size())
        layout.problem = "no scan data";
      return layout;
    }
    at += 2 + length;
  }
  layout.problem = "no scan";
  return layout;
}

namespace {

// Mean of each 8x8 block's luminance: enough to tell the pattern's digits
// and square apart, and robust against the coder's losses, also where the
// colours are sampled coarser than the blocks (MPEG-4's 16x16 chrominance).
std::vector<int> BlockMeans(const std::vector<uint8_t>& rgb, unsigned width, unsigned height) {
  std::vector<int> means;
  // Only whole blocks count: a height of 100 gives 12 rows of them and leaves out the last 4
  // lines.
  for (unsigned by = 0; by + 8 <= height; by += 8) {
    for (unsigned bx = 0; bx + 8 <= width; bx += 8) {
      int sum = 0;
      for (unsigned y = by; y < by + 8; ++y) {
        for (unsigned x = bx; x < bx + 8; ++x) {
          // The weights add up to 256, so white (255, 255, 255) gives 255 again.
          const uint8_t* pixel = &rgb[(y * width + x) * 3];
          sum += (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2]) / 256;
        }
      }
      means.push_back(sum / 64);
    }
  }
  return means;
}

// Squared, so that the coder's small losses everywhere weigh little against
// a digit or the square in another place.
long Distance(const std::vector<int>& a, const std::vector<int>& b) {
  long distance = 0;
  for (size_t index = 0; index < a.size() && index < b.size(); ++index) {
    const long difference = a[index] - b[index];
    distance += difference * difference;
  }
  return distance;
}

}  // namespace

bool ShownPictureNumber(const std::vector<uint8_t>& file, unsigned width, unsigned height,
                        uint64_t& number, std::string& problem) {
  unsigned decodedWidth = 0;
  unsigned decodedHeight = 0;
  std::vector<uint8_t> rgb;
  if (!DecodeJpeg(file, decodedWidth, decodedHeight, rgb, problem)) return false;
  if (decodedWidth != width || decodedHeight != height) {
    problem = "decoded " + std::to_string(decodedWidth) + "x" + std::to_string(decodedHeight);
    return false;
  }
  return ShownPictureNumberOfRgb(rgb, width, height, number, problem);
}

bool ShownPictureNumberOfRgb(const std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                             uint64_t& number, std::string& problem) {
  // BlockMeans indexes by width and height without looking at the vector's size, so the size is
  // settled first.
  if (rgb.size() != static_cast<size_t>(width) * height * 3) {
    problem = "not a whole " + std::to_string(width) + "x" + std::to_string(height) + " picture";
    return false;
  }
  const std::vector<int> shown = BlockMeans(rgb, width, height);
  long best = std::numeric_limits<long>::max();
  long second = best;
  for (uint64_t candidate = 0; candidate < simulator::kPatternCycle; ++candidate) {
    const long distance = Distance(
        shown,
        BlockMeans(simulator::TestPattern::Picture(width, height, candidate), width, height));
    if (distance < best) {
      second = best;
      best = distance;
      // Written at each nearer candidate, so number can change even when the call then returns
      // false.
      number = candidate;
    } else if (distance < second) {
      second = distance;
    }
  }
  // The nearest pattern picture must stand out from every other one.
  if (best * 2 >= second) {
    problem = "the picture is near to no one pattern picture (" + std::to_string(best) + " vs " +
              std::to_string(second) + ")";
    return false;
  }
  return true;
}

bool InStreamOrder(const std::vector<uint64_t>& numbers) {
  for (size_t index = 1; index < numbers.size(); ++index) {
    // The cycle is added first because the numbers are unsigned. Were it 100, 98 then 3 would give
    // a step of 5, and 3 then 98 a step of 95, which counts as backwards.
    const uint64_t step =
        (numbers[index] + simulator::kPatternCycle - numbers[index - 1]) % simulator::kPatternCycle;
    if (step == 0 || step >= simulator::kPatternCycle / 2) return false;
  }
  return true;
}

std::string NumbersText(const std::vector<uint64_t>& numbers) {
  std::string text = "pictures shown:";
  for (const uint64_t number : numbers) text += " " + std::to_string(number);
  return text;
}

}  // namespace e2etest
