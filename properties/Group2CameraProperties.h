// CGroup2CameraProperties: reads a group-2 camera's type number and fills the
// record from the built-in table of the models served; describes it with the
// three settings of a group-2 driver.
#pragma once

#include <cstdint>

#include "properties/BasePixordCameraProperties.h"

namespace korvel {

class CPageAnswer;

class CGroup2CameraProperties : public CBasePixordCameraProperties {
public:
  // `ntsc` not 0: the camera runs NTSC, otherwise PAL.
  explicit CGroup2CameraProperties(uint32_t ntsc);
  ~CGroup2CameraProperties() override;

  bool ReadProperties(Web::HttpRequest& request, CCameraProperties& record,
                      uint32_t& error) override;
  bool DescribeParameters(ipcapture::IIPCapabilityDescription* description, uint32_t ntsc,
                          Web::HttpRequest* request) override;

  // The camera type of a type page's answer: the decimal value of
  // "CameraType", low 8 bits; 0 without a value.
  static uint32_t ReadCameraType(const CPageAnswer& answer);
  // Fills `record` from the model table; false for a type not served.
  static bool ApplyCameraType(uint32_t type, bool ntsc, CCameraProperties& record);

private:
  uint32_t ntsc_;
};

}  // namespace korvel
