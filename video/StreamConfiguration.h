// The request paths that tell a camera which stream to send: picture size,
// frame rate, video standard, compression and quality or bit rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/StreamLimits.h"
#include "host/HostTypes.h"

namespace korvel {

struct StreamRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t framePeriodMs = 0;  // 0: not given
  int32_t quality = 60;        // 0..100
  bool ntsc = true;
  uint32_t videoFormat = ipcapture::kVideoFormatMotionJpeg;
  StreamLimits limits;  // group 1 only
};

// "/multimedia.cgi?action=apply..." for group 1 cameras; false when the
// request cannot be formed (unknown video format, no bit rate to choose).
bool BuildGroup1ConfigurationPath(const StreamRequest& request, std::string& path);

// "/SetMultimedia.cgi?CH=0..." for group 2 cameras. Without a frame period
// no frame rate is sent.
std::string BuildGroup2ConfigurationPath(const StreamRequest& request);

// The bit rate of the list nearest to the target between two neighbours
// a <= target <= b (a tie takes b); false when no pair encloses the target.
bool ChooseBitrate(const std::vector<uint32_t>& list, int64_t target, uint32_t& chosen);

}  // namespace korvel
