// COristraDriver: the driver object that roots everything the library does
// for one camera. It copies the host's settings in Open, lets every other
// object read them through its accessors, owns the objects it creates and
// delivers every debug message to the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/DebugMessage.h"
#include "driver/HostVersion.h"
#include "driver/StreamLimits.h"
#include "host/CaptureDriver.h"
#include "threading/Optex.h"

namespace korvel {

class CBaseIPVideoCapture;

// The library's name as the driver reports it.
constexpr const char* kLibraryName = "NewOristra";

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

class COristraDriver : public ipcapture::IIPCaptureDriverEx3, public IDebugMessage {
public:
  COristraDriver();
  // `readHostVersion` tells the host core library's version at Open.
  explicit COristraDriver(std::function<HostVersion()> readHostVersion);
  ~COristraDriver() override;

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

  // Accessors for the objects the driver creates (any thread, after Open).
  uint32_t GetNetworkTimeout() const;
  const std::string& GetAddress() const { return address_; }
  uint16_t GetPort() const { return port_; }
  const std::string& GetUserName() const { return userName_; }
  const std::string& GetPassword() const { return password_; }
  bool IsNtsc() const { return ntsc_ != 0; }
  uint32_t GetVideoFormat() const { return videoFormat_; }
  const StreamLimits& GetStreamLimits() const { return streamLimits_; }
  uint32_t GetInputCount() const { return inputCount_; }
  uint32_t GetOutputCount() const { return outputCount_; }
  uint32_t GetCameraGroup() const { return cameraGroup_; }
  std::string GetMacAddress() const { return macAddress_; }
  const std::string& GetDeviceModel() const { return deviceModel_; }
  uint32_t GetDeviceNumber() const { return deviceNumber_; }
  ipcapture::IIPFrameSink* GetFrameSink() const { return frameSink_; }

  // The level a message of `level` reaches the host with, or -1 when it is
  // not delivered at all.
  int32_t DeliveredLevel(int32_t level) const;

private:
  void ReadGroup1Parameters(ipcapture::IIPCaptureSettings& settings);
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
  ipcapture::IIPFrameSink* frameSink_ = nullptr;
  uint32_t deviceNumber_ = 0;
  uint32_t networkTimeoutMs_ = 0;  // guarded by lock_
  uint32_t cameraGroup_ = 0;
  StreamLimits streamLimits_;
  std::string macAddress_;
  mutable COptex lock_{COptex::kDefaultSpinCount};
  HostVersion hostVersion_;
  std::unique_ptr<CBaseIPVideoCapture> videoCapture_;
};

}  // namespace korvel
