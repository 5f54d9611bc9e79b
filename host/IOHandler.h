// The I/O handler: who drives the camera, how it is reached, what digital
// I/O it has, and a debug-message entry into the driver's log.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

#if defined(__GNUC__)
#define NEWORISTRA_PRINTF_STYLE(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define NEWORISTRA_PRINTF_STYLE(formatIndex, firstArgument)
#endif

namespace korvel {
namespace ipcapture {

// The host's record of a camera's digital I/O, read through the pointer
// that GetDescription returns. Its layout is the host's.
struct IOHandlerDescription {
  const char* texts[35];  // all empty
  uint32_t numbers[15];   // 1: inputs, 2: outputs, 3: 1000, the rest 0
  uint8_t flags[8];       // all 0
};

class CIPCaptureIOBaseHandlerIf {
public:
  NEWORISTRA_INTERFACE_SLOT0(CIPCaptureIOBaseHandlerIf)      // slot 0
  virtual const char* GetDriverName() = 0;                   // slot 1
  virtual uint16_t GetPort() = 0;                            // slot 2
  virtual const char* GetAddress() = 0;                      // slot 3
  virtual const char* GetUserName() = 0;                     // slot 4
  virtual const char* GetPassword() = 0;                     // slot 5
  virtual const IOHandlerDescription* GetDescription() = 0;  // slot 6
  // printf-style; the finished text reaches the driver's debug path as it is.
  virtual void DebugMessage(int32_t level, const char* format, ...)  // slot 7
      NEWORISTRA_PRINTF_STYLE(3, 4) = 0;
};

}  // namespace ipcapture
}  // namespace korvel
