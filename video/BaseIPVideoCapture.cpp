#include "video/BaseIPVideoCapture.h"

#include <new>

#include "common/DriverContext.h"
#include "video/BaseCameraChannel.h"
#include "video/Group1CameraChannel.h"
#include "video/Group2CameraChannel.h"

namespace korvel {

CBaseIPVideoCapture::CBaseIPVideoCapture(IDriverContext* driver, uint32_t cameraGroup)
    : driver_(driver), cameraGroup_(cameraGroup) {}

CBaseIPVideoCapture::~CBaseIPVideoCapture() {
  COptexGuard guard(lock_);
  for (std::unique_ptr<CBaseCameraChannel>& channel : channels_) {
    if (channel) {
      channel->Stop();
      channel.reset();
    }
  }
}

uint32_t CBaseIPVideoCapture::GetDeviceNumber() {
  return driver_ != nullptr ? driver_->GetDeviceNumber() : 0;
}

std::unique_ptr<CBaseCameraChannel> CBaseIPVideoCapture::MakeChannel(
    uint32_t index, ipcapture::IIPStreamCallback* callback) const {
  try {
    if (cameraGroup_ == 1) {
      return std::make_unique<CGroup1CameraChannel>(index, driver_, callback);
    }
    if (cameraGroup_ == 2) {
      return std::make_unique<CGroup2CameraChannel>(index, driver_, callback);
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool CBaseIPVideoCapture::StartStream(uint32_t index, ipcapture::IIPStreamCallback* callback,
                                      ipcapture::IIPStreamSettings* settings) {
  COptexGuard guard(lock_);
  if (index >= ipcapture::kMaxStreams) {
    return false;
  }
  std::unique_ptr<CBaseCameraChannel>& channel = channels_[index];
  if (!channel) {
    channel = MakeChannel(index, callback);
    if (!channel) {
      return false;
    }
  }
  if (settings == nullptr) {
    return false;
  }
  ipcapture::IIPRateSettings* rate = settings->GetRateSettings();
  ipcapture::IIPPictureFormat* format = settings->GetPictureFormat();
  ipcapture::IIPResolution* resolution = format != nullptr ? format->GetResolution() : nullptr;
  if (rate == nullptr || resolution == nullptr) {
    return false;
  }
  const uint32_t framePeriod = rate->GetFramePeriod();
  const uint32_t width = resolution->GetWidth();
  const uint32_t height = resolution->GetHeight();
  const int32_t quality = rate->GetQuality();
  return channel->Start(framePeriod, width, height, quality);
}

bool CBaseIPVideoCapture::StopStream(uint32_t index) {
  COptexGuard guard(lock_);
  if (index >= ipcapture::kMaxStreams || !channels_[index]) {
    return false;
  }
  channels_[index]->Stop();
  channels_[index].reset();
  return true;
}

bool CBaseIPVideoCapture::ChangeResolution(uint32_t index, ipcapture::IIPResolution* resolution,
                                           uint32_t framePeriod) {
  COptexGuard guard(lock_);
  if (index >= ipcapture::kMaxStreams || !channels_[index] || resolution == nullptr) {
    return false;
  }
  CBaseCameraChannel& channel = *channels_[index];
  channel.Stop();
  return channel.Start(framePeriod, resolution->GetWidth(), resolution->GetHeight(),
                       channel.GetQuality());
}

bool CBaseIPVideoCapture::GetStreamStatus(uint32_t index, int32_t* status, int32_t* second,
                                          bool* flag, bool flagWanted) {
  COptexGuard guard(lock_);
  if (second != nullptr) {
    *second = 0;
  }
  bool found = false;
  if (index < ipcapture::kMaxStreams && channels_[index]) {
    if (status != nullptr) {
      *status = channels_[index]->GetStatus();
    }
    found = true;
  }
  if (flagWanted && flag != nullptr) {
    *flag = false;
  }
  return found;
}

}  // namespace korvel
