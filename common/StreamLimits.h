// Quality and bit-rate bounds of the stream configuration (group 1 cameras).
#pragma once

#include <cstdint>
#include <vector>

namespace korvel {

struct StreamLimits {
  int32_t maxQualityJpeg = 0;
  int32_t minQualityJpeg = 0;
  int32_t maxQualityMpeg = 0;  // bit rate
  int32_t minQualityMpeg = 0;  // bit rate
  std::vector<uint32_t> bitrateList;
};

// Parses the host's bit-rate list ("256,512,768,e"): each number ends at a
// comma, a lower-case 'e' or the end of the text ends the list, and digits
// not followed by a comma are dropped.
std::vector<uint32_t> ParseBitrateList(const char* text);

}  // namespace korvel
