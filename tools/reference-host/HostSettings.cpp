/*
 * Holds the answers the driver gets about one camera: fixed option values read straight from the
 * command-line options, and numbered parameters kept as text in a map. The map starts with
 * defaults, which SetParameter can replace later.
 */
#include "HostSettings.h"

#include <cstdlib>

using namespace korvel::ipcapture;

HostSettings::HostSettings(const HostOptions& options) : options_(options) {
  // Until the capability query describes them: the defaults it describes.
  parameters_[kParameterNetworkTimeout] = std::to_string(options.timeoutMs);
  parameters_[kParameterCameraGroup] = options.group == 2 ? kCameraGroup2 : kCameraGroup1;
  parameters_[kParameterVideoStandard] = options.ntsc ? kVideoStandardNtsc : kVideoStandardPal;
  // For another group these entries stay absent, so GetParameter gives nullptr until SetParameter
  // fills them.
  if (options.group == 1) {
    parameters_[kParameterMaxQualityJpeg] = kDefaultMaxQualityJpeg;
    parameters_[kParameterMinQualityJpeg] = kDefaultMinQualityJpeg;
    parameters_[kParameterMaxQualityMpeg] = kDefaultMaxQualityMpeg;
    parameters_[kParameterMinQualityMpeg] = kDefaultMinQualityMpeg;
    parameters_[kParameterBitrateList] = kDefaultBitrateList;
  }
}

const char* HostSettings::GetParameter(int32_t index) {
  const auto found = parameters_.find(index);
  // The pointer is into the map's own string, so replacing that parameter can invalidate it.
  return found == parameters_.end() ? nullptr : found->second.c_str();
}

uint32_t HostSettings::Group() const {
  const auto found = parameters_.find(kParameterCameraGroup);
  return found == parameters_.end() ? 0 : static_cast<uint32_t>(std::atol(found->second.c_str()));
}
