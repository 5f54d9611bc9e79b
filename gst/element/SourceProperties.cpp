/*
 * Turns the element's property values into the numbers and settings a camera session takes.
 * SessionSettingsOf checks the address first, then copies and converts the rest, with
 * FramePeriodMs making a period out of the rate's fraction. ParseResolution stands apart and reads
 * a size text by way of ReadSide. The functions share no state, and one that fails leaves its
 * result untouched.
 */
#include "gst/element/SourceProperties.h"

#include <cstdlib>

#include "host/HostTypes.h"
#include "platform/Ipv4Endpoint.h"

namespace gstelement {

namespace {

bool ReadSide(const std::string& text, uint32_t& value) {
  // The digits-only test refuses the signs and leading blanks that strtoul would accept, and the
  // limit of five digits rules out overflow.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
  if (number < 1 || number > 65535) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace

uint16_t FramePeriodMs(int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  // A rate of 30000/1001 gives 33.37 and so 33 ms. A rate of 2000/1 gives 0.5, which is raised to
  // 1 because 0 stands for the camera's own rate; 1/100 gives 100000, capped before the cast to 16
  // bits.
  const double period = 1000.0 * denominator / numerator;
  if (period < 1) return 1;
  if (period > 65535) return 65535;
  return static_cast<uint16_t>(period + 0.5);
}

bool ParseResolution(const std::string& text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  uint32_t w = 0;
  uint32_t h = 0;
  // The split is at the first x, so "640x480x2" leaves "480x2" for the height, which ReadSide
  // refuses.
  if (x == std::string::npos || !ReadSide(text.substr(0, x), w) ||
      !ReadSide(text.substr(x + 1), h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool SessionSettingsOf(const SourceProperties& properties, mediahost::SessionSettings& settings,
                       std::string& problem) {
  uint32_t address = 0;
  if (properties.address.empty()) {
    problem = "no camera address: set the address property";
    return false;
  }
  if (!platform::ParseIpv4Address(properties.address.c_str(), address)) {
    problem = "the address " + properties.address +
              " is no dotted IPv4 address (the driver takes no host names)";
    return false;
  }
  settings.library = properties.library;
  settings.address = properties.address;
  settings.port = static_cast<uint16_t>(properties.port);
  settings.user = properties.user;
  settings.group = static_cast<uint32_t>(properties.group);
  settings.videoFormat = properties.format == FormatChoice::Mpeg4
                             ? korvel::ipcapture::kVideoFormatMpeg4
                             : korvel::ipcapture::kVideoFormatMotionJpeg;
  settings.ntsc = properties.standard == StandardChoice::Ntsc;
  settings.width = static_cast<uint16_t>(properties.width);
  settings.height = static_cast<uint16_t>(properties.height);
  settings.framePeriodMs =
      FramePeriodMs(properties.framerateNumerator, properties.framerateDenominator);
  settings.quality = static_cast<uint16_t>(properties.quality);
  settings.stream = properties.stream;
  settings.networkTimeoutMs = properties.networkTimeoutMs;
  // Rounded up to whole milliseconds, so that a short time-out is never 0.
  settings.timeoutMs = (properties.timeoutNs + 999999) / 1000000;
  return true;
}

}  // namespace gstelement
