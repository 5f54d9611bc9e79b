#include "HostSettings.h"

#include <cstdlib>

HostSettings::HostSettings(const HostOptions& options) : options_(options) {
  parameters_[1] = "5000";
  parameters_[kCameraGroup] = std::to_string(options.group);
  parameters_[kVideoStandard] = options.ntsc ? "0" : "1";
  if (options.group == 1) {
    parameters_[4] = "16";
    parameters_[5] = "4";
    parameters_[6] = "3000";
    parameters_[7] = "256";
    parameters_[8] = "256,512,768,1000,1500,2000,3000,e";
  }
}

const char* HostSettings::GetParameter(int32_t index) {
  const auto found = parameters_.find(index);
  return found == parameters_.end() ? nullptr : found->second.c_str();
}

uint32_t HostSettings::Group() const {
  const auto found = parameters_.find(kCameraGroup);
  return found == parameters_.end() ? 0 : static_cast<uint32_t>(std::atol(found->second.c_str()));
}
