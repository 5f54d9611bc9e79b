// The host's settings objects for one camera, filled from the command line.
#pragma once

#include <map>
#include <string>

#include "CaptureSettings.h"
#include "HostOptions.h"

class HostSettings final : public korvel::ipcapture::IIPCaptureSettings,
                           private korvel::ipcapture::IIPDeviceSettings,
                           private korvel::ipcapture::IIPConnectionSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(HostSettings)
  explicit HostSettings(const HostOptions& options);

  korvel::ipcapture::IIPDeviceSettings* GetDeviceSettings() override { return this; }
  korvel::ipcapture::IIPConnectionSettings* GetConnectionSettings() override { return this; }
  const char* GetParameter(int32_t index) override;

  // Replaces a numbered parameter (for example with a default the capability
  // query described).
  void SetParameter(int32_t index, const std::string& value) { parameters_[index] = value; }
  // The camera group parameter as a number (0 when it is none).
  uint32_t Group() const;

private:
  const char* GetDeviceModel() override { return "Pixord"; }
  uint32_t GetDeviceNumber() override { return 1; }
  uint32_t GetInputCount() override { return options_.inputs > 0 ? options_.inputs : 0; }
  uint32_t GetOutputCount() override { return options_.outputs > 0 ? options_.outputs : 0; }
  const char* GetAddress() override { return options_.address.c_str(); }
  uint16_t GetPort() override { return options_.port; }
  uint32_t GetVideoFormat() override { return options_.videoFormat; }
  const char* GetUserName() override { return options_.user.c_str(); }
  const char* GetPassword() override { return options_.password.c_str(); }

  const HostOptions& options_;
  std::map<int32_t, std::string> parameters_;
};
