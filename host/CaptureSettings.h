// The host's settings objects, read by the driver's Open.
// Slots the driver never calls are declared as placeholders so that every
// later slot keeps its number.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

class IIPDeviceSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPDeviceSettings)     // slot 0
  virtual void UnusedSlot1() {}                     // slot 1
  virtual const char* GetDeviceModel() = 0;         // slot 2
  virtual uint32_t GetDeviceNumber() = 0;           // slot 3
  virtual void UnusedSlot4() {}                     // slot 4
  virtual uint32_t GetInputCount() = 0;             // slot 5
  virtual uint32_t GetOutputCount() = 0;            // slot 6
};

class IIPConnectionSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPConnectionSettings)  // slot 0
  virtual const char* GetAddress() = 0;             // slot 1: dotted IPv4 address
  virtual uint16_t GetPort() = 0;                   // slot 2: HTTP port
  virtual void UnusedSlot3() {}                     // slot 3
  virtual uint32_t GetVideoFormat() = 0;            // slot 4: 1 Motion JPEG, 2 MPEG-4
  virtual const char* GetUserName() = 0;            // slot 5
  virtual const char* GetPassword() = 0;            // slot 6
};

class IIPCaptureSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCaptureSettings)             // slot 0
  virtual IIPDeviceSettings* GetDeviceSettings() = 0;        // slot 1
  virtual IIPConnectionSettings* GetConnectionSettings() = 0;// slot 2
  virtual void UnusedSlot3() {}                              // slot 3
  // slot 4: text of the numbered parameter (from 1), or null when absent
  virtual const char* GetParameter(int32_t index) = 0;
};

}  // namespace ipcapture
}  // namespace korvel
