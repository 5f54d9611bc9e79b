// CBaseIPVideoCapture: the video capture object through which the host starts
// and stops live streams by index. It owns one camera channel per started
// index; frames go from each channel straight to the host's frame sink.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/VideoCapture.h"
#include "threading/Optex.h"

namespace korvel {

class IDriverContext;
class CBaseCameraChannel;

class CBaseIPVideoCapture : public ipcapture::IIPVideoCaptureEx {
public:
  CBaseIPVideoCapture(IDriverContext* driver, uint32_t cameraGroup);
  ~CBaseIPVideoCapture() override;

  uint32_t GetDeviceNumber() override;
  bool StartStream(uint32_t index, ipcapture::IIPStreamCallback* callback,
                   ipcapture::IIPStreamSettings* settings) override;
  bool StopStream(uint32_t index) override;
  bool ChangeResolution(uint32_t index, ipcapture::IIPResolution* resolution,
                        uint32_t framePeriod) override;
  int32_t Reserved5() override { return 0; }
  bool GetStreamStatus(uint32_t index, int32_t* status, int32_t* second, bool* flag,
                       bool flagWanted) override;
  bool Reserved7(uint32_t, uint32_t, uint32_t) override { return false; }
  bool Reserved8(uint32_t, uint32_t, uint32_t) override { return false; }
  bool Reserved9(uint32_t) override { return false; }
  bool Reserved10(uint32_t) override { return false; }

private:
  std::unique_ptr<CBaseCameraChannel> MakeChannel(uint32_t index,
                                                  ipcapture::IIPStreamCallback* callback) const;

  IDriverContext* const driver_;
  const uint32_t cameraGroup_;
  COptex lock_{COptex::kDefaultSpinCount};
  std::array<std::unique_ptr<CBaseCameraChannel>, ipcapture::kMaxStreams> channels_
      GUARDED_BY(lock_);
};

}  // namespace korvel
