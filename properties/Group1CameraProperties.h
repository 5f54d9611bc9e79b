// CGroup1CameraProperties: reads what a group-1 camera offers from its
// comport, multimedia, gpio, channel and network pages, and describes it with
// the nine settings of a group-1 driver.
#pragma once

#include <cstdint>
#include <string>

#include "properties/BasePixordCameraProperties.h"

namespace korvel {

class CPageAnswer;

// The one model name all group-1 cameras are reported under.
constexpr const char* kGroup1ModelName = "Pixord P-400/413/423/426/428/463/463DW/1401";

class CGroup1CameraProperties : public CBasePixordCameraProperties {
public:
  // `ntsc` not 0: the camera runs NTSC, otherwise PAL.
  explicit CGroup1CameraProperties(uint32_t ntsc);
  ~CGroup1CameraProperties() override;

  bool ReadProperties(Web::HttpRequest& request, CCameraProperties& record,
                      uint32_t& error) override;
  bool DescribeParameters(ipcapture::IIPCapabilityDescription* description, uint32_t ntsc,
                          Web::HttpRequest* request) override;

  // The MAC address read from the network page (hexadecimal digits without
  // separators), empty until read.
  const std::string& GetMacAddress() const { return macAddress_; }

  // What each page's answer contributes to a record.
  static void ApplyComportAnswer(const CPageAnswer& answer, CCameraProperties& record);
  static void ApplyMultimediaAnswer(const CPageAnswer& answer, CCameraProperties& record);
  static void ApplyGpioAnswer(const CPageAnswer& answer, CCameraProperties& record);
  static void ApplyChannelAnswer(const CPageAnswer& answer, CCameraProperties& record);
  // Takes the MAC address; false when the answer holds no "HWADDR0".
  bool ApplyNetworkAnswer(const CPageAnswer& answer);

  // The group's resolutions of one video standard, with their intervals.
  static void AddStandardResolutions(CCameraProperties& record, bool ntsc);
  // Appends the intervals of the video standard that are not shorter than
  // `shortestMs`.
  static void AddStandardFrameIntervals(CameraResolution& resolution, uint32_t shortestMs,
                                        bool ntsc);

private:
  uint32_t ntsc_;
  std::string macAddress_;
};

}  // namespace korvel
