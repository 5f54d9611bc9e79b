// CGroup1CameraChannel: the camera channel of group 1 cameras, which take
// their stream settings through "/multimedia.cgi?action=apply".
#pragma once

#include "video/BaseCameraChannel.h"

namespace korvel {

class CGroup1CameraChannel final : public CBaseCameraChannel {
public:
  CGroup1CameraChannel(uint32_t streamIndex, IDriverContext* driver,
                       ipcapture::IIPStreamCallback* callback);
  ~CGroup1CameraChannel() override;

protected:
  void ConfigureStream() override;
};

}  // namespace korvel
