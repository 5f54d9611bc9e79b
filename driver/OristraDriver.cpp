#include "driver/OristraDriver.h"

#include <cstdarg>
#include <exception>
#include <utility>

#include "common/FormatString.h"
#include "common/NumberText.h"
#include "driver/DebugInfo.h"
#include "io/PixordGroup1DigitalIO.h"
#include "io/PixordGroup2DigitalIO.h"
#include "io/PixordIOHandler.h"
#include "presets/SettingsFolder.h"
#include "ptz/PTZHandler.h"
#include "video/BaseIPVideoCapture.h"

namespace korvel {

namespace {

using ipcapture::IIPCaptureSettings;
using ipcapture::IIPConnectionSettings;
using ipcapture::IIPDeviceSettings;

// Each value is read through a settings object fetched afresh from the host.
IIPDeviceSettings* Device(IIPCaptureSettings& settings) { return settings.GetDeviceSettings(); }
IIPConnectionSettings* Connection(IIPCaptureSettings& settings) {
  return settings.GetConnectionSettings();
}

// Null becomes an empty text, because building a std::string from a null pointer is undefined.
std::string CopyText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Pause after each poll of the camera's inputs.
constexpr uint32_t kInputPollPeriodMs = 2000;

}  // namespace

COristraDriver::COristraDriver() : COristraDriver(ReadHostVersion) {}

// An empty function is accepted: Open then takes kAssumedHostVersion.
COristraDriver::COristraDriver(std::function<HostVersion()> readHostVersion)
    : readHostVersion_(std::move(readHostVersion)) {}

// Close runs while every member is still alive. Left to member destruction, digitalIO_ and
// ioHandler_ would go after trace_, which is declared later than they are.
COristraDriver::~COristraDriver() { Close(); }

bool COristraDriver::Open(IDebugInfoReceiver* debugReceiver, ipcapture::IIPFrameSink* frameSink,
                          IIPCaptureSettings* settings) {
  // A driver opened before is closed first: its threads read the settings
  // that this Open is about to overwrite.
  Close();
  if (settings == nullptr) {
    return false;
  }
  try {
    const char* timeoutText = settings->GetParameter(kParameterNetworkTimeout);
    uint32_t timeout = timeoutText != nullptr ? static_cast<uint32_t>(ReadNumber(timeoutText)) : 0;
    if (timeout == 0) {
      timeout = kDefaultNetworkTimeoutMs;
    }
    {
      COptexGuard guard(lock_);
      networkTimeoutMs_ = timeout;
    }
    videoFormat_ = Connection(*settings)->GetVideoFormat();
    deviceNumber_ = Device(*settings)->GetDeviceNumber();
    debugReceiver_ = debugReceiver;
    frameSink_ = frameSink;
    deviceModel_ = CopyText(Device(*settings)->GetDeviceModel());
    inputCount_ = Device(*settings)->GetInputCount();
    outputCount_ = Device(*settings)->GetOutputCount();
    address_ = CopyText(Connection(*settings)->GetAddress());
    port_ = Connection(*settings)->GetPort();
    userName_ = CopyText(Connection(*settings)->GetUserName());
    password_ = CopyText(Connection(*settings)->GetPassword());
    hostVersion_ = readHostVersion_ ? readHostVersion_() : kAssumedHostVersion;
    presetFolder_ = PresetFolderFromEnvironment();
    ioHandler_ = std::make_unique<CPixordIOHandler>(this);

    const char* groupText = settings->GetParameter(kParameterCameraGroup);
    if (groupText == nullptr) {
      return false;
    }
    const long group = ReadNumber(groupText);
    if (group != 1 && group != 2) {
      return false;
    }
    cameraGroup_ = static_cast<uint32_t>(group);
    if (inputCount_ > 0 || outputCount_ > 0) {
      digitalIo_ = MakeDigitalIo();
    }
    videoCapture_ = std::make_unique<CBaseIPVideoCapture>(this, cameraGroup_);

    const char* standardText = settings->GetParameter(kParameterVideoStandard);
    if (standardText == nullptr) {
      return false;
    }
    ntsc_ = ReadNumber(standardText) == 1 ? 0 : 1;

    if (cameraGroup_ == 1) {
      ReadGroup1Parameters(*settings);
    }
    ptzHandler_ = std::make_unique<CPTZHandler>(*this, deviceNumber_);
    SendOpenedNotice(*settings);
    return true;
  } catch (const std::exception&) {
    // Out of memory while copying the settings: report failure to the host.
    return false;
  }
}

void COristraDriver::ReadGroup1Parameters(IIPCaptureSettings& settings) {
  const char* maxJpeg = settings.GetParameter(kParameterMaxQualityJpeg);
  const char* minJpeg = settings.GetParameter(kParameterMinQualityJpeg);
  const char* maxMpeg = settings.GetParameter(kParameterMaxQualityMpeg);
  const char* minMpeg = settings.GetParameter(kParameterMinQualityMpeg);
  const char* bitrates = settings.GetParameter(kParameterBitrateList);
  const char* mac = settings.GetParameter(kParameterMac);
  // Assigning a null pointer to a std::string is undefined, hence the check.
  if (mac != nullptr) {
    macAddress_ = mac;
  }
  if (maxJpeg != nullptr) {
    streamLimits_.maxQualityJpeg = static_cast<int32_t>(ReadNumber(maxJpeg));
  }
  if (minJpeg != nullptr) {
    streamLimits_.minQualityJpeg = static_cast<int32_t>(ReadNumber(minJpeg));
  }
  if (maxMpeg != nullptr) {
    streamLimits_.maxQualityMpeg = static_cast<int32_t>(ReadNumber(maxMpeg));
  }
  if (minMpeg != nullptr) {
    streamLimits_.minQualityMpeg = static_cast<int32_t>(ReadNumber(minMpeg));
  }
  if (bitrates != nullptr) {
    streamLimits_.bitrateList = ParseBitrateList(bitrates);
  }
}

std::unique_ptr<CIOBase> COristraDriver::MakeDigitalIo() {
  if (cameraGroup_ == 1) {
    return std::make_unique<CPixordGroup1DigitalIO>(this, kInputPollPeriodMs);
  }
  return std::make_unique<CPixordGroup2DigitalIO>(this, kInputPollPeriodMs);
}

void COristraDriver::SendOpenedNotice(IIPCaptureSettings& settings) {
  // Own copies keep the texts valid until Message has formatted them.
  const std::string model = CopyText(Device(settings)->GetDeviceModel());
  const std::string address = CopyText(Connection(settings)->GetAddress());
  const unsigned port = Connection(settings)->GetPort();
  Message(kLevelNotice, "DRIVER IS OPENED (name: %s, device model: %s, address: %s:%u)",
          kLibraryName, model.c_str(), address.c_str(), port);
}

void COristraDriver::Close() {
  // Every thread that can call the host stops before any object goes, so
  // that no host callback (an input that recalls a preset, a stream
  // callback that switches a relay) meets an object already destroyed; a
  // call that reaches a subsystem after it stopped fails. First every camera
  // request under way is aborted, so that no wait lasts.
  if (digitalIo_ != nullptr) {
    digitalIo_->AbortForClose();
  }
  if (ptzHandler_ != nullptr) {
    ptzHandler_->AbortForClose();
  }
  if (digitalIo_ != nullptr) {
    digitalIo_->StopThreads();
  }
  if (ptzHandler_ != nullptr) {
    ptzHandler_->StopCommandThreads();
  }
  // The streams stop (each aborts what it waits for) and go with the
  // capture object; then the others go in their order.
  videoCapture_.reset();
  ptzHandler_.reset();
  digitalIo_.reset();
  ioHandler_.reset();
}

// The driver keeps ownership: a pointer from this getter or those below is valid until Close or
// the next Open, and null while the object does not exist.
ipcapture::IIPVideoCapture* COristraDriver::GetVideoCapture() { return videoCapture_.get(); }

ipcapture::ICaptureIOApi* COristraDriver::GetIOApi() { return digitalIo_.get(); }

IIPPTZDriverEx* COristraDriver::GetPTZDriver() { return ptzHandler_.get(); }

ipcapture::IIPVideoCaptureEx* COristraDriver::GetVideoCaptureEx() { return videoCapture_.get(); }

IIPPTZDriverEx* COristraDriver::GetPTZDriverEx() { return GetPTZDriver(); }

uint32_t COristraDriver::GetNetworkTimeout() const {
  COptexGuard guard(lock_);
  return networkTimeoutMs_;
}

int32_t COristraDriver::DeliveredLevel(int32_t level) const {
  if (level == kLevelCounted) {
    return -1;
  }
  if (level == kLevelNotice && hostVersion_ < kNoticeLevelHostVersion) {
    return 2;
  }
  return level & 0x0F;
}

void COristraDriver::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  const bool formatted = TryFormatStringV(text, format, arguments);
  va_end(arguments);
  if (!formatted) {
    return;
  }

  const int32_t delivered = DeliveredLevel(level);
  if (delivered < 0 || debugReceiver_ == nullptr) {
    return;
  }
  // The record lives on the stack, so the receiver may use it and its text only during the call.
  // An empty message arrives with a null text.
  CDebugInfo info(static_cast<uint8_t>(delivered), text.c_str());
  debugReceiver_->ReceiveDebugInfo(&info);
}

}  // namespace korvel
