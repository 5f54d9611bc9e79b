// Debug messages travelling from the driver to the host.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

// Levels of the messages the driver delivers (CDebugInfoIf::GetLevel). The
// driver delivers the low four bits of its level; which levels a host
// shows, stores or drops is its own choice.
constexpr uint8_t kDebugLevelFailure = 1;    // something failed ("...: Failed to ...")
constexpr uint8_t kDebugLevelOldNotice = 2;  // a notice, on a host whose core library is
                                             // older than 5.12.0.0
constexpr uint8_t kDebugLevelNotice = 3;     // a notice ("DRIVER IS OPENED (...)")
// Level 4 is counted by the driver and never delivered.
// The most detailed level: the driver's trace (its HTTP and RTSP requests and
// answers, session opens, reopens and teardowns, RTP figures per stream),
// thinned out when a camera keeps failing and never showing a credential.
//
// It is delivered only when the host asks for it: the environment variable
// NEWORISTRA_TRACE set to 1 when the library is first used (read once, at
// the first CreateIPCapture of the process; later changes count for no
// driver). Unset, 0 or any other value: no level 5 message reaches the
// host, and none is even formatted. A host sets it before it loads the
// library, for example with setenv("NEWORISTRA_TRACE", "1", 1) on Linux or
// SetEnvironmentVariableA("NEWORISTRA_TRACE", "1") on Windows (the library
// reads the process's environment block, whatever run-time library the
// host uses), or its user sets it in the host's environment.
constexpr uint8_t kDebugLevelTrace = 5;

}  // namespace ipcapture
}  // namespace korvel

// One debug message. The record lives only for the duration of the receiver's
// call; the receiver copies what it keeps.
class CDebugInfoIf {
public:
  NEWORISTRA_INTERFACE_SLOT0(CDebugInfoIf)  // slot 0
  virtual uint8_t GetLevel() const = 0;     // slot 1
  virtual const char* GetText() const = 0;  // slot 2: text or null
};

// The host's receiver of debug messages, given to the driver's Open. It is
// called from any of the library's threads, several at a time, and must
// copy what it keeps before it returns.
class IDebugInfoReceiver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IDebugInfoReceiver)          // slot 0
  virtual void ReceiveDebugInfo(CDebugInfoIf* info) = 0;  // slot 1
};
