#include "gst/session/Mpeg4Configuration.h"

namespace mediahost {

namespace {

// Start code values (the byte after 00 00 01) of ISO/IEC 14496-2.
constexpr uint8_t kVideoObjectLast = 0x1F;  // 0x00..0x1F: video object
constexpr uint8_t kVideoObjectLayerFirst = 0x20;
constexpr uint8_t kVideoObjectLayerLast = 0x2F;
constexpr uint8_t kVisualObjectSequence = 0xB0;
constexpr uint8_t kGroupOfVops = 0xB3;
constexpr uint8_t kVisualObject = 0xB5;
constexpr uint8_t kVop = 0xB6;

bool IsStartCode(const uint8_t* at) { return at[0] == 0 && at[1] == 0 && at[2] == 1; }

bool BeginsConfiguration(uint8_t code) {
  return code == kVisualObjectSequence || code == kVisualObject || code <= kVideoObjectLast ||
         (code >= kVideoObjectLayerFirst && code <= kVideoObjectLayerLast);
}

}  // namespace

size_t Mpeg4ConfigurationLength(const uint8_t* picture, size_t length) {
  if (picture == nullptr || length < 4 || !IsStartCode(picture) ||
      !BeginsConfiguration(picture[3])) {
    return 0;
  }
  for (size_t at = 4; at + 4 <= length; ++at) {
    if (IsStartCode(picture + at) && (picture[at + 3] == kGroupOfVops || picture[at + 3] == kVop)) {
      return at;
    }
  }
  return 0;
}

}  // namespace mediahost
