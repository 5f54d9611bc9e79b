#include "video/BaseIPVideoCapture.h"

#include <algorithm>
#include <new>

#include "common/DriverContext.h"
#include "video/BaseCameraChannel.h"
#include "video/Group1CameraChannel.h"
#include "video/Group2CameraChannel.h"

namespace korvel {

CBaseIPVideoCapture::CBaseIPVideoCapture(IDriverContext* driver, uint32_t cameraGroup)
    : driver_(driver), cameraGroup_(cameraGroup) {
  COptexGuard guard(lock_);
  stopping_.reserve(kStoppingReserve);
}

CBaseIPVideoCapture::~CBaseIPVideoCapture() {
  std::vector<Channel> channels;
  {
    COptexGuard guard(lock_);
    // Every stream is asked to stop first, so they all stop side by side.
    for (uint32_t index = 0; index < channels_.size(); ++index) {
      RetireLocked(index);
    }
    channels.swap(stopping_);
  }
  for (const Channel& channel : channels) {
    WaitForStop(channel);
  }
}

uint32_t CBaseIPVideoCapture::GetDeviceNumber() {
  return driver_ != nullptr ? driver_->GetDeviceNumber() : 0;
}

CBaseIPVideoCapture::Channel CBaseIPVideoCapture::MakeChannel(
    uint32_t index, ipcapture::IIPStreamCallback* callback) const {
  try {
    if (cameraGroup_ == 1) {
      return std::make_shared<CGroup1CameraChannel>(index, driver_, callback);
    }
    if (cameraGroup_ == 2) {
      return std::make_shared<CGroup2CameraChannel>(index, driver_, callback);
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

CBaseIPVideoCapture::Channel CBaseIPVideoCapture::RetireLocked(uint32_t index) {
  Channel channel = channels_[index];
  if (!channel) {
    return nullptr;
  }
  channel->RequestStop();
  try {
    stopping_.push_back(channel);
  } catch (const std::bad_alloc&) {
    // No room to keep it: it stays in the table, stopped (a start there is
    // refused), until the destructor.
    return channel;
  }
  channels_[index].reset();
  return channel;
}

bool CBaseIPVideoCapture::OnStreamThread() {
  return CBaseCameraChannel::ChannelOfCurrentThread() != nullptr;
}

CBaseIPVideoCapture::Channel CBaseIPVideoCapture::StoppingChannelLocked(uint32_t index) const {
  for (const Channel& channel : stopping_) {
    if (channel->GetStreamIndex() == index && !channel->IsStopped()) {
      return channel;
    }
  }
  return nullptr;
}

void CBaseIPVideoCapture::WaitForStop(const Channel& channel) {
  if (!OnStreamThread()) {
    channel->WaitUntilStopped();
  }
}

void CBaseIPVideoCapture::DestroyStoppedChannels() {
  std::vector<Channel> stopped;
  {
    COptexGuard guard(lock_);
    const auto firstStopped =
        std::stable_partition(stopping_.begin(), stopping_.end(),
                              [](const Channel& channel) { return !channel->IsStopped(); });
    stopped.assign(std::make_move_iterator(firstStopped), std::make_move_iterator(stopping_.end()));
    stopping_.erase(firstStopped, stopping_.end());
  }
  // `stopped` goes here, without the lock: each channel's thread has ended.
}

bool CBaseIPVideoCapture::StartStream(uint32_t index, ipcapture::IIPStreamCallback* callback,
                                      ipcapture::IIPStreamSettings* settings) {
  if (index >= ipcapture::kMaxStreams) {
    return false;
  }
  DestroyStoppedChannels();
  for (;;) {
    Channel stopping;
    {
      COptexGuard guard(lock_);
      Channel& channel = channels_[index];
      if (!channel) {
        // An earlier stream of this index that is still stopping is waited
        // for first, except on a stream's thread, which must not wait: a new
        // channel starts beside the one that stops.
        stopping = OnStreamThread() ? nullptr : StoppingChannelLocked(index);
        if (!stopping) {
          channel = MakeChannel(index, callback);
          if (!channel) {
            return false;
          }
        }
      }
      if (!stopping) {
        if (settings == nullptr) {
          return false;
        }
        ipcapture::IIPRateSettings* rate = settings->GetRateSettings();
        ipcapture::IIPPictureFormat* format = settings->GetPictureFormat();
        ipcapture::IIPResolution* resolution =
            format != nullptr ? format->GetResolution() : nullptr;
        if (rate == nullptr || resolution == nullptr) {
          return false;
        }
        const uint32_t framePeriod = rate->GetFramePeriod();
        const uint32_t width = resolution->GetWidth();
        const uint32_t height = resolution->GetHeight();
        const int32_t quality = rate->GetQuality();
        return channel->Start(framePeriod, width, height, quality);
      }
    }
    stopping->WaitUntilStopped();
    stopping.reset();
    DestroyStoppedChannels();
  }
}

bool CBaseIPVideoCapture::StopStream(uint32_t index) {
  Channel channel;
  {
    COptexGuard guard(lock_);
    if (index >= ipcapture::kMaxStreams || !channels_[index]) {
      return false;
    }
    channel = RetireLocked(index);
  }
  WaitForStop(channel);
  channel.reset();
  DestroyStoppedChannels();
  return true;
}

bool CBaseIPVideoCapture::ChangeResolution(uint32_t index, ipcapture::IIPResolution* resolution,
                                           uint32_t framePeriod) {
  Channel previous;
  Channel replacement;
  {
    COptexGuard guard(lock_);
    if (index >= ipcapture::kMaxStreams || !channels_[index] || resolution == nullptr) {
      return false;
    }
    // The stream goes on in a new channel with the callback and the quality
    // of the old one; the index shows a channel all the while.
    replacement = MakeChannel(index, channels_[index]->GetCallback());
    if (!replacement) {
      return false;
    }
    replacement->TakeOverPictureWatch(*channels_[index]);
    previous = RetireLocked(index);
    if (channels_[index]) {
      return false;  // the old channel could not be retired
    }
    channels_[index] = replacement;
  }
  // The old stream is closed before the new one configures the camera.
  WaitForStop(previous);
  const int32_t quality = previous->GetQuality();
  previous.reset();
  DestroyStoppedChannels();
  const uint32_t width = resolution->GetWidth();
  const uint32_t height = resolution->GetHeight();
  COptexGuard guard(lock_);
  if (channels_[index] != replacement) {
    return false;  // another call took the index meanwhile
  }
  return replacement->Start(framePeriod, width, height, quality);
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
