// The properties of neworistrasrc as values, and how they become a camera
// session's settings. Kept apart from the GObject code so that their rules
// (the frame rate as a frame period, the resolution text) are plain
// functions.
#pragma once

#include <cstdint>
#include <string>

#include "gst/session/SessionSettings.h"

namespace gstelement {

enum class GroupChoice { Auto = 0, Group1 = 1, Group2 = 2 };
enum class FormatChoice { MotionJpeg = 1, Mpeg4 = 2 };
enum class StandardChoice { Ntsc = 0, Pal = 1 };

struct SourceProperties {
  std::string address;
  uint32_t port = 80;
  std::string user = "admin";
  std::string passwordFile;
  std::string library;
  GroupChoice group = GroupChoice::Auto;
  FormatChoice format = FormatChoice::MotionJpeg;
  StandardChoice standard = StandardChoice::Ntsc;
  uint32_t width = 640;
  uint32_t height = 480;
  int32_t framerateNumerator = 10;
  int32_t framerateDenominator = 1;
  uint32_t quality = 60;
  uint32_t stream = 0;
  uint64_t timeoutNs = 0;  // 0: never
  uint32_t networkTimeoutMs = 5000;
  bool pushFromReceiveThread = false;
};

// The frame period in milliseconds the camera is asked for: 0 for a rate of
// 0 (the camera's own), else 1000 / rate rounded, within 1..65535.
uint16_t FramePeriodMs(int32_t numerator, int32_t denominator);

// "WIDTHxHEIGHT", each 1..65535; false for anything else.
bool ParseResolution(const std::string& text, uint32_t& width, uint32_t& height);

// The session's settings; false with `problem` set when the properties
// cannot make one (no address, or no dotted IPv4 address). The password is
// the caller's to read (from the password file).
bool SessionSettingsOf(const SourceProperties& properties, mediahost::SessionSettings& settings,
                       std::string& problem);

}  // namespace gstelement
