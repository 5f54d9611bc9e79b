/*
 * Turns a StreamRequest into the request path of one of two camera groups by appending query parts
 * to a fixed start. Group 1 scales quality between the limits in the request and can fail; group 2
 * uses fixed steps and returns a path even for an unknown video format. Nothing is sent or kept
 * here.
 */
#include "video/StreamConfiguration.h"

#include <algorithm>

#include "host/HostTypes.h"

namespace korvel {

namespace {

// Takes the smallest size class that holds both dimensions, so 352x480 gives d1. A picture beyond
// 720x576 in either direction keeps cif.
const char* Group1Resolution(uint32_t width, uint32_t height) {
  const char* resolution = "&resolution=cif";
  if (width <= 720 && height <= 576) {
    resolution = "&resolution=d1";
    if (width <= 352 && height <= 288) {
      resolution = "&resolution=cif";
      if (width <= 176 && height <= 144) {
        resolution = "&resolution=qcif";
      }
    }
  }
  return resolution;
}

// Group 1 quality part; false when the request cannot be formed.
bool AppendGroup1Quality(const StreamRequest& request, std::string& path) {
  const StreamLimits& limits = request.limits;
  if (request.videoFormat == ipcapture::kVideoFormatMotionJpeg) {
    // The scale runs against quality: with limits 1 and 31, quality 60 gives 1 + 1 + 40 * 30 / 100
    // = 14, and quality 100 gives 2.
    const int64_t q = int64_t{limits.minQualityJpeg} + 1 +
                      (int64_t{100 - request.quality} *
                       (int64_t{limits.maxQualityJpeg} - limits.minQualityJpeg)) /
                          100;
    path += "&const_qu=" + std::to_string(q);
    return true;
  }
  if (request.videoFormat == ipcapture::kVideoFormatMpeg4) {
    // ChooseBitrate needs two neighbours, so a shorter list can never give a rate.
    if (limits.bitrateList.size() < 2) {
      return false;
    }
    int64_t target =
        int64_t{limits.minQualityMpeg} +
        ((int64_t{limits.maxQualityMpeg} - limits.minQualityMpeg) * request.quality) / 100;
    // A quality outside 0..100 would carry the target past the limits.
    target = std::min<int64_t>(target, limits.maxQualityMpeg);
    target = std::max<int64_t>(target, limits.minQualityMpeg);
    uint32_t bitrate = 0;
    if (!ChooseBitrate(limits.bitrateList, target, bitrate)) {
      return false;
    }
    path += "&targetrate=" + std::to_string(bitrate);
    return true;
  }
  return false;
}

// Relies on AppendGroup1Quality having refused other formats first, so the else branch means
// MPEG-4.
void AppendGroup1FrameRate(const StreamRequest& request, std::string& path) {
  if (request.framePeriodMs == 0) {
    return;
  }
  // Rounds to the nearest whole rate: 60 ms gives 17, where group 2's integer division gives 16.
  const auto fps = static_cast<int64_t>(1000.0 / request.framePeriodMs + 0.5);
  const std::string rate = std::to_string(fps);
  if (request.videoFormat == ipcapture::kVideoFormatMotionJpeg) {
    path += "&fps=" + rate + "&gopsize=1&mode=mjpeg&sequence=i";
  } else {
    path += "&fps=" + rate + "&gopsize=" + rate +
            "&peakrate=" + std::to_string(request.limits.maxQualityMpeg) +
            "&const_qu=0&mode=mpeg4&sequence=ip";
  }
}

// Only exact sizes match, unlike group 1's ranges.
const char* Group2Resolution(uint32_t width, uint32_t height) {
  struct Size {
    uint32_t width;
    uint32_t height;
    const char* text;
  };
  static constexpr Size kSizes[] = {
      {1280, 1024, "&Resolution=sxga"}, {640, 480, "&Resolution=vga"},
      {320, 240, "&Resolution=qvga"},   {160, 120, "&Resolution=qqvga"},
      {720, 480, "&Resolution=d1"},     {720, 576, "&Resolution=d1"},
      {704, 480, "&Resolution=vga"},    {704, 576, "&Resolution=vga"},
      {352, 240, "&Resolution=cif"},    {352, 288, "&Resolution=cif"},
      {176, 120, "&Resolution=qcif"},   {176, 144, "&Resolution=qcif"},
  };
  for (const Size& size : kSizes) {
    if (size.width == width && size.height == height) {
      return size.text;
    }
  }
  return "";
}

}  // namespace

// The first enclosing pair in list order wins, so the list should ascend. With 64, 128, 256 and
// target 200, the distances are 72 and 56, giving 256. On false `chosen` is untouched.
bool ChooseBitrate(const std::vector<uint32_t>& list, int64_t target, uint32_t& chosen) {
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    const int64_t a = list[i];
    const int64_t b = list[i + 1];
    if (a <= target && target <= b) {
      chosen = target - a < b - target ? list[i] : list[i + 1];
      return true;
    }
  }
  return false;
}

bool BuildGroup1ConfigurationPath(const StreamRequest& request, std::string& path) {
  // Built apart from `path`, which therefore stays unchanged on failure.
  std::string built = "/multimedia.cgi?action=apply";
  built += request.ntsc ? "&tv_standard=NTSC" : "&tv_standard=PAL";
  built += Group1Resolution(request.width, request.height);
  if (!AppendGroup1Quality(request, built)) {
    return false;
  }
  AppendGroup1FrameRate(request, built);
  path = built;
  return true;
}

std::string BuildGroup2ConfigurationPath(const StreamRequest& request) {
  std::string path = "/SetMultimedia.cgi?CH=0";
  path += Group2Resolution(request.width, request.height);
  if (request.framePeriodMs != 0) {
    uint32_t fps = 1000 / request.framePeriodMs;
    if (request.width == 1280 && request.height == 1024) {
      fps = std::min<uint32_t>(fps, 10);
    }
    path += "&Fps=" + std::to_string(fps);
  }
  path += request.ntsc ? "&Format=NTSC" : "&Format=PAL";
  if (request.videoFormat == ipcapture::kVideoFormatMotionJpeg) {
    // Here a higher number goes with higher quality: 60 gives 4, and 100 gives 6, cut to 5.
    const int32_t jpegQuality = std::clamp(request.quality / 20 + 1, 1, 5);
    path += "&Mode=mjpeg&Jpeg_Quality=" + std::to_string(jpegQuality);
  } else if (request.videoFormat == ipcapture::kVideoFormatMpeg4) {
    static constexpr uint32_t kBitrates[] = {64, 96, 128, 192, 256, 320, 384, 448, 512, 576};
    // The clamp keeps the index inside the table: quality 60 picks entry 5, 320, while anything
    // below 20 picks 64.
    const int32_t index = std::clamp(request.quality / 10 - 1, 0, 9);
    path += "&Mode=mpeg4&Compression_Type=0&Bitrate=" + std::to_string(kBitrates[index]) +
            "&GOPSelect=1";
  }
  path += "&Stream_Mode=0&Audio=1";
  return path;
}

}  // namespace korvel
