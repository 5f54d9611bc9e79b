// Types shared by every interface between the host and the capture driver.
// These headers are self-contained: a host builds against this folder alone.
#pragma once

#include <cstdint>

namespace korvel {
namespace ipcapture {

// Four-character code of a frame, first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

constexpr uint32_t kFourCCJpeg = MakeFourCC('J', 'P', 'E', 'G');
constexpr uint32_t kFourCCDivx = MakeFourCC('D', 'I', 'V', 'X');  // MPEG-4 key picture
constexpr uint32_t kFourCCDivi = MakeFourCC('D', 'I', 'V', 'I');  // MPEG-4 other picture

// Video formats of the connection settings (IIPConnectionSettings::GetVideoFormat).
constexpr uint32_t kVideoFormatMotionJpeg = 1;
constexpr uint32_t kVideoFormatMpeg4 = 2;

}  // namespace ipcapture
}  // namespace korvel
