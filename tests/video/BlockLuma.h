// The luminance of a picture's 8x8 blocks, to compare pictures that two
// coders made of one pattern.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace videotest {

// The luminance of each 8x8 block of an RGB picture.
inline std::vector<double> BlockLuma(const std::vector<uint8_t>& rgb, unsigned width,
                                     unsigned height) {
  std::vector<double> blocks;
  for (unsigned by = 0; by + 8 <= height; by += 8) {
    for (unsigned bx = 0; bx + 8 <= width; bx += 8) {
      double sum = 0;
      for (unsigned y = by; y < by + 8; ++y) {
        for (unsigned x = bx; x < bx + 8; ++x) {
          const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
          sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
      }
      blocks.push_back(sum / 64);
    }
  }
  return blocks;
}

inline double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    largest = std::max(largest, std::abs(a[i] - b[i]));
  }
  return a.size() == b.size() ? largest : 1e9;
}

}  // namespace videotest
