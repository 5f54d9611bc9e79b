// Debug messages travelling from the driver to the host.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

// One debug message. The record lives only for the duration of the receiver's
// call; the receiver copies what it keeps.
class CDebugInfoIf {
public:
  NEWORISTRA_INTERFACE_SLOT0(CDebugInfoIf)          // slot 0
  virtual uint8_t GetLevel() const = 0;             // slot 1
  virtual const char* GetText() const = 0;          // slot 2: text or null
};

// The host's receiver of debug messages, given to the driver's Open. It is
// called from any of the library's threads, several at a time.
class IDebugInfoReceiver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IDebugInfoReceiver)           // slot 0
  virtual void ReceiveDebugInfo(CDebugInfoIf* info) = 0;   // slot 1
};
