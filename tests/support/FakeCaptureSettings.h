// A host's settings objects for tests: the camera's connection, the device
// and the numbered parameters, all freely set by the test.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/CaptureSettings.h"

namespace testsupport {

class FakeCaptureSettings final : public korvel::ipcapture::IIPCaptureSettings,
                            private korvel::ipcapture::IIPDeviceSettings,
                            private korvel::ipcapture::IIPConnectionSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(FakeCaptureSettings)
  std::string address = "127.0.0.1";
  uint16_t port = 80;
  uint32_t videoFormat = 1;
  std::string userName = "admin";
  std::string password = "secret";
  std::string deviceModel = "P-463";
  uint32_t deviceNumber = 1;
  uint32_t inputCount = 0;
  uint32_t outputCount = 0;
  // Numbered parameters; an index that is absent answers null.
  std::map<int32_t, std::string> parameters;

  // Parameters a group 1 camera's host holds by default.
  void SetGroup1Defaults();
  // Parameters a group 2 camera's host holds by default.
  void SetGroup2Defaults();

  korvel::ipcapture::IIPDeviceSettings* GetDeviceSettings() override { return this; }
  korvel::ipcapture::IIPConnectionSettings* GetConnectionSettings() override { return this; }
  const char* GetParameter(int32_t index) override;

private:
  const char* GetDeviceModel() override { return deviceModel.c_str(); }
  uint32_t GetDeviceNumber() override { return deviceNumber; }
  uint32_t GetInputCount() override { return inputCount; }
  uint32_t GetOutputCount() override { return outputCount; }
  const char* GetAddress() override { return address.c_str(); }
  uint16_t GetPort() override { return port; }
  uint32_t GetVideoFormat() override { return videoFormat; }
  const char* GetUserName() override { return userName.c_str(); }
  const char* GetPassword() override { return password.c_str(); }
};

}  // namespace testsupport
