// COristraDriver: the driver object that roots everything the library does
// for one camera. It copies the host's settings in Open, lets every other
// object read them through its accessors, owns the objects it creates and
// delivers every debug message to the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/DebugMessage.h"
#include "common/DriverContext.h"
#include "common/LibraryName.h"
#include "common/Trace.h"
#include "driver/HostVersion.h"
#include "host/CaptureDriver.h"
#include "threading/Optex.h"

namespace korvel {

class CBaseIPVideoCapture;
class CIOBase;
class CPixordIOHandler;
class CPTZHandler;

constexpr uint32_t kDefaultNetworkTimeoutMs = 5000;

// Index of the host's numbered parameters.
enum ParameterIndex : int32_t {
  kParameterNetworkTimeout = 1,
  kParameterCameraGroup = 2,
  kParameterVideoStandard = 3,
  kParameterMaxQualityJpeg = 4,
  kParameterMinQualityJpeg = 5,
  kParameterMaxQualityMpeg = 6,
  kParameterMinQualityMpeg = 7,
  kParameterBitrateList = 8,
  kParameterMac = 9,
};

class COristraDriver : public ipcapture::IIPCaptureDriverEx3,
                       public IDebugMessage,
                       public IDriverContext {
public:
  COristraDriver();
  // `readHostVersion` tells the host core library's version at Open.
  explicit COristraDriver(std::function<HostVersion()> readHostVersion);
  ~COristraDriver() override;
  NEWORISTRA_OBJECT_SLOT0(COristraDriver)

  // IIPCaptureDriver and its extensions, in slot order.
  bool Open(IDebugInfoReceiver* debugReceiver, ipcapture::IIPFrameSink* frameSink,
            ipcapture::IIPCaptureSettings* settings) override;
  void Close() override;
  ipcapture::IIPVideoCapture* GetVideoCapture() override;
  ipcapture::ICaptureIOApi* GetIOApi() override;
  void* ReservedEx() override { return nullptr; }
  IIPPTZDriverEx* GetPTZDriver() override;
  void* ReservedEx2() override { return nullptr; }
  ipcapture::IIPVideoCaptureEx* GetVideoCaptureEx() override;
  IIPPTZDriverEx* GetPTZDriverEx() override;

  // IDebugMessage: delivers to the host's debug receiver.
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

  // IDriverContext: the accessors of the objects the driver creates.
  uint32_t GetNetworkTimeout() const override;
  const std::string& GetAddress() const override { return address_; }
  uint16_t GetPort() const override { return port_; }
  const std::string& GetUserName() const override { return userName_; }
  const std::string& GetPassword() const override { return password_; }
  bool IsNtsc() const override { return ntsc_ != 0; }
  uint32_t GetVideoFormat() const override { return videoFormat_; }
  const StreamLimits& GetStreamLimits() const override { return streamLimits_; }
  uint32_t GetInputCount() const override { return inputCount_; }
  uint32_t GetOutputCount() const override { return outputCount_; }
  uint32_t GetCameraGroup() const override { return cameraGroup_; }
  std::string GetMacAddress() const override { return macAddress_; }
  const std::string& GetDeviceModel() const override { return deviceModel_; }
  uint32_t GetDeviceNumber() const override { return deviceNumber_; }
  ipcapture::IIPFrameSink* GetFrameSink() const override { return frameSink_; }
  const std::string& GetPresetFolder() const override { return presetFolder_; }
  IDebugMessage& DebugPath() override { return *this; }
  CTrace& TracePath() override { return trace_; }

  // The level a message of `level` reaches the host with, or -1 when it is
  // not delivered at all.
  int32_t DeliveredLevel(int32_t level) const;

  // The I/O handler made by Open (null before Open and after Close). No
  // slot hands it to the host.
  CPixordIOHandler* GetIoHandler() const { return ioHandler_.get(); }

private:
  void ReadGroup1Parameters(ipcapture::IIPCaptureSettings& settings);
  std::unique_ptr<CIOBase> MakeDigitalIo();
  void SendOpenedNotice(ipcapture::IIPCaptureSettings& settings);

  std::function<HostVersion()> readHostVersion_;
  IDebugInfoReceiver* debugReceiver_ = nullptr;
  std::string deviceModel_;
  uint32_t videoFormat_ = 0;
  uint32_t ntsc_ = 0;
  std::string address_;
  uint16_t port_ = 0;
  std::string userName_;
  std::string password_;
  uint32_t inputCount_ = 0;
  uint32_t outputCount_ = 0;
  std::unique_ptr<CIOBase> digitalIo_;
  std::unique_ptr<CPixordIOHandler> ioHandler_;
  ipcapture::IIPFrameSink* frameSink_ = nullptr;
  uint32_t deviceNumber_ = 0;
  uint32_t networkTimeoutMs_ GUARDED_BY(lock_) = 0;
  uint32_t cameraGroup_ = 0;
  StreamLimits streamLimits_;
  std::string macAddress_;
  std::string presetFolder_;
  mutable COptex lock_{COptex::kDefaultSpinCount};
  HostVersion hostVersion_;
  CTrace trace_{this, TraceRequested()};  // the objects below trace through it
  std::unique_ptr<CBaseIPVideoCapture> videoCapture_;
  std::unique_ptr<CPTZHandler> ptzHandler_;
};

}  // namespace korvel
