// IIPDeviceParams: what a PTZ command thread needs of its camera: how to
// reach it, and where to report. The PTZ driver object supplies it from the
// driver's settings, which are fixed while any PTZ object exists, so every
// operation may be called from any thread. Texts are returned as copies.
#pragma once

#include <cstdint>
#include <string>

class IIPDeviceParams {
public:
  virtual ~IIPDeviceParams() = default;  // slot 0
  virtual std::string GetDeviceModel() = 0;
  virtual std::string GetAddress() = 0;
  virtual uint16_t GetPort() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetPassword() = 0;
  // The driver's network time-out in milliseconds (0: none given).
  virtual uint32_t GetNetworkTimeout() = 0;
  // printf-style; text that is already formatted is passed with "%s".
  virtual void Message(int32_t level, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
};
