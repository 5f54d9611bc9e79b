// The stream settings a camera has now, read from its own page, and what a
// host asks the driver for so that the camera keeps them: a stream always
// sends its settings to the camera first, so a host that only looks (a
// snapshot, a diagnosis, a console's live picture) asks for these and
// changes nothing that a recorder on the same camera relies on.
//
//   CameraAccess camera{"192.168.1.90", 80, "admin", password, 5000};
//   const StreamSettingsReading now = ReadCurrentStreamSettings(camera, 1);
//   if (now.Complete()) {
//     // StartStream with now.settings.width, height, FramePeriodFor(format),
//     // quality; Open with now.settings.videoFormat and ntsc.
//   }
//
// Group 1 tells them on "/multimedia.cgi?action=retrieve" (key=value lines:
// tv_standard, resolution, vformat or mode, fps, const_qu, targetrate),
// group 2 on "/GetMultimedia.cgi" (Resolution, Fps, Format, Mode,
// Jpeg_Quality, Bitrate, each item ending at "<"). The reading is one plain
// HTTP GET with Basic credentials on a socket of its own; it changes
// nothing at the camera. No printing, no global state: any program may
// call it from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CameraProbe.h"

// The group 1 bounds of the driver's numbered settings 4 to 8, which decide
// the camera's quality number that a host's quality (0..100) gives; the
// defaults are those the capability query describes.
struct QualityBounds {
  int32_t maxJpeg = 16;
  int32_t minJpeg = 4;
  int32_t maxMpeg = 3000;
  int32_t minMpeg = 256;
  std::vector<uint32_t> bitRates = {256, 512, 768, 1000, 1500, 2000, 3000};

  // From the texts of the numbered settings as a host gives them to the
  // driver (null: absent, the default stays), read as the driver reads them.
  static QualityBounds FromTexts(const char* maxJpeg, const char* minJpeg, const char* maxMpeg,
                                 const char* minMpeg, const char* bitRateList);
};

struct CurrentStreamSettings {
  // What the camera told; each absent when its page does not say.
  std::optional<uint32_t> videoFormat;  // kVideoFormatMotionJpeg or kVideoFormatMpeg4
  std::optional<bool> ntsc;
  std::optional<uint16_t> width;
  std::optional<uint16_t> height;
  std::optional<uint32_t> framesPerSecond;
  // The host's quality (0..100) that gives the camera's quality number for
  // the camera's format; `qualityExact` false when no quality gives it (the
  // number lies outside the bounds), and `quality` then comes nearest.
  std::optional<uint16_t> quality;
  bool qualityExact = true;
  std::string cameraQuality;  // the camera's own words: "const_qu=9", "Jpeg_Quality=4"

  // The frame period a host asks for, with `format` as its video format, to
  // keep the camera's rate: 0 (the driver then sends no rate, and the
  // camera keeps its own) when the format is the camera's, else the period
  // whose rate the driver sends is the camera's. 0 as well when the rate
  // is not known.
  uint16_t FramePeriodFor(uint32_t group, uint32_t format) const;
  // "Motion JPEG 720x480, 10 pictures/s, quality 60 (const_qu=9), NTSC";
  // what is not known reads "?".
  std::string Describe() const;
};

struct StreamSettingsReading {
  std::string page;    // the page asked for
  ProbeResult answer;  // how the request went
  CurrentStreamSettings settings;
  std::vector<std::string> missing;  // the settings the page did not tell, by the host's
                                     // names: "format", "standard", "size", "rate", "quality"
  std::string problem;               // empty, or why nothing could be read, in one line

  // Every setting was read.
  bool Complete() const { return problem.empty() && missing.empty(); }
};

// The page of a camera group.
const char* CurrentStreamSettingsPage(uint32_t group);
// Reads the settings of a group 1 or 2 camera.
StreamSettingsReading ReadCurrentStreamSettings(const CameraAccess& camera, uint32_t group,
                                                const QualityBounds& bounds = QualityBounds());
// Reads an answer's body into `reading` (its settings and what is missing).
void ParseCurrentStreamSettings(uint32_t group, const std::string& body,
                                const QualityBounds& bounds, StreamSettingsReading& reading);
