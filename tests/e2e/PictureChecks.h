// Checks of the pictures a stream delivered: the layout of a rebuilt JPEG
// file, the picture number the simulator's test pattern shows in it, and the
// order of those numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2etest {

struct JpegLayout {
  unsigned width = 0;  // of the frame header (SOF0)
  unsigned height = 0;
  std::string problem;  // empty for a whole baseline file: SOI, tables, SOF0, SOS, scan
};
JpegLayout ReadJpegLayout(const std::vector<uint8_t>& file);

// Decodes a JPEG file to RGB, row by row (the platform's decoder).
bool DecodeJpeg(const std::vector<uint8_t>& file, unsigned& width, unsigned& height,
                std::vector<uint8_t>& rgb, std::string& problem);

// The number (modulo the pattern's cycle) of the test pattern picture that
// the decoded file shows: the one it is nearest to, and clearly so.
bool ShownPictureNumber(const std::vector<uint8_t>& file, unsigned width, unsigned height,
                        uint64_t& number, std::string& problem);
// The same for a picture decoded already (RGB, row by row): any decoder's
// output, of either format.
bool ShownPictureNumberOfRgb(const std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                             uint64_t& number, std::string& problem);

// True when each number follows the one before it in the pattern's cycle
// (later, by less than half a cycle: pictures may be lost, never reordered
// or repeated).
bool InStreamOrder(const std::vector<uint64_t>& numbers);
std::string NumbersText(const std::vector<uint64_t>& numbers);

}  // namespace e2etest
