// CGroup2CameraChannel: the camera channel of group 2 cameras, which take
// their stream settings through "/SetMultimedia.cgi?CH=0".
#pragma once

#include "video/BaseCameraChannel.h"

namespace korvel {

class CGroup2CameraChannel final : public CBaseCameraChannel {
public:
  CGroup2CameraChannel(uint32_t streamIndex, IDriverContext* driver,
                       ipcapture::IIPStreamCallback* callback);
  ~CGroup2CameraChannel() override;

protected:
  void ConfigureStream() override;
};

}  // namespace korvel
